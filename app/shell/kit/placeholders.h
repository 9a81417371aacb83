#pragma once

// The picture view CachedImageWidget, the loading animation CardLoaderLottie,
// the empty-list placeholder noDataFoundImage and the inert toolbar ExportButton.

#include "shell/kit/image_source.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QTimer;

namespace tindrel::extras {
class Animation;
}

namespace tindrel::shell {

// Shows a picture by its source text (see image_source.h): the default product
// picture on grey when empty, a web picture through the disk cache (a
// placeholder while it loads, with a photo icon when it cannot be loaded), a
// packaged asset, and the placeholder for anything else. Never fails.
class CachedImageWidget : public QWidget {
    Q_OBJECT
public:
    enum class State { DefaultPicture, Loading, Loaded, Failed, Placeholder };

    CachedImageWidget(const QString& url, double height, std::optional<double> width = std::nullopt,
                      ImageFit fit = ImageFit::Cover, double radius = 0, QWidget* parent = nullptr);

    QString url() const { return m_url; }
    State state() const { return m_state; }
    bool showsPhotoIcon() const { return m_state == State::Failed; }
    QColor placeholder() const { return m_placeholder; }

signals:
    void stateChanged(tindrel::shell::CachedImageWidget::State state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setState(State state);

    QString m_url;
    ImageFit m_fit;
    double m_radius;
    QColor m_placeholder;
    QImage m_image;
    State m_state = State::Placeholder;
};

// Plays "images/loader_setting.json" in a box of `side` px (80, or 40 in the top bar), looping.
class CardLoaderLottie : public QWidget {
    Q_OBJECT
public:
    explicit CardLoaderLottie(int side = 80, QWidget* parent = nullptr);
    ~CardLoaderLottie() override;

    bool isLoaded() const { return bool(m_animation); }
    int frameCount() const;
    int currentFrame() const { return m_frame; }
    // The frame drawn at `frame` (tests check that it is not blank).
    QImage renderFrame(int frame) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<extras::Animation> m_animation;
    QTimer* m_timer;
    int m_frame = 0;
};

// The empty-list placeholder: the picture "images/empty_screen.png" over the
// caption (black, 18 px, bold), 20 px gaps around.
QWidget* noDataFoundImage(const QString& caption, QWidget* parent = nullptr);

// An inert toolbar: a search box "Recherche..." and five dark icons (copy,
// table, text, PDF, print). Nothing reacts; the one screen that places it keeps
// it hidden.
class ExportButton : public QWidget {
    Q_OBJECT
public:
    explicit ExportButton(QWidget* parent = nullptr);
    QLineEdit* searchBox() const { return m_search; }

private:
    QLineEdit* m_search;
};

} // namespace tindrel::shell
