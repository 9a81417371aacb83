#pragma once

// PdfPreview: the pages of a PDF document built on demand by a document source,
// with an action bar below them (print, share, page format, orientation). The
// source is asked again whenever the format or orientation changes; while it
// works a progress view stands in for the pages, and its failure shows an
// error view instead. PdfPreviewPage: the same under an app bar with a title
// and "Fermer", as pushed by the document screens.
//
//   auto* page = new PdfPreviewPage(QStringLiteral("Produits"), [products, profile](QPageLayout) {
//       return productListDocument(products, profile);
//   });
//   pushPage(this, page);

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QPageLayout>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace tindrel::extras {
class PdfPages;
}

namespace tindrel::shell {

// Builds the document's bytes for the chosen page layout (empty bytes: a
// document without pages). Throws, with a French text as its message, when the
// document cannot be made. Pass what the document needs by value: the source
// may still run after the preview that asked has closed.
using PdfDocumentSource = std::function<QCoro::Task<QByteArray>(QPageLayout layout)>;

struct PreviewPageFormat {
    QString name;
    QPageLayout layout; // portrait, margins in points
};

// "A4" (595.28 x 841.89 pt, margins 2 cm) and "Letter" (612 x 792 pt, margins 1 in), in this order.
QList<PreviewPageFormat> previewPageFormats();
// "Letter" where the system's region uses it (United States, Canada, Mexico); "A4" elsewhere, and
// when the system names no region (the interface is French, and so is the paper).
QString defaultPreviewFormatName();
QString defaultPreviewFormatName(QLocale::Territory territory);

class PdfPreview : public QWidget {
    Q_OBJECT
public:
    enum class State { Building, Ready, Failed };

    explicit PdfPreview(PdfDocumentSource source, QWidget* parent = nullptr);
    ~PdfPreview() override;

    State state() const { return m_state; }
    QString errorText() const { return m_error; }
    QByteArray documentBytes() const { return m_bytes; }
    int pageCount() const;
    // Times the source has been asked for the document.
    int buildCount() const { return m_buildCount; }

    QString pageFormatName() const;
    QPageLayout::Orientation orientation() const;
    // The layout handed to the source: the chosen format in the chosen orientation.
    QPageLayout pageLayout() const;
    void setPageFormat(const QString& name);
    void setOrientation(QPageLayout::Orientation orientation);

    // Whether the printing service has said what the system can do.
    bool capabilitiesKnown() const { return m_capabilitiesKnown; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* shareButton() const { return m_share; }
    QComboBox* formatBox() const { return m_format; }
    QComboBox* orientationBox() const { return m_orientation; }

    // Asks the source again.
    void rebuild();
    // The print dialog with the shown document (job "Document").
    QCoro::Task<> print();
    // A copy of the shown document handed to the user ("document.pdf").
    QCoro::Task<> share();

signals:
    void stateChanged(tindrel::shell::PdfPreview::State state);

private:
    enum class Action { Print, Share };
    QCoro::Task<> act(Action action);
    QCoro::Task<> build(quint64 generation, QPageLayout layout);
    QCoro::Task<> loadCapabilities();
    void showDocument(const QByteArray& bytes);
    void fail(const QString& text);
    void setState(State state);
    void updateActions();

    PdfDocumentSource m_source;
    State m_state = State::Building;
    QString m_error;
    QByteArray m_bytes;
    quint64 m_generation = 0;
    int m_buildCount = 0;
    bool m_capabilitiesKnown = false;
    bool m_canPrint = false;
    bool m_canShare = false;
    bool m_acting = false; // a print or share is running

    QStackedWidget* m_stack;
    QWidget* m_progress;
    QWidget* m_errorView;
    QLabel* m_errorLabel;
    std::unique_ptr<extras::PdfPages> m_pages; // the PDF reader's view, from the extras module
    QWidget* m_view;
    QPushButton* m_print;
    QPushButton* m_share;
    QComboBox* m_format;
    QComboBox* m_orientation;
};

// A full page: an app bar with the title and the white text button "Fermer"
// (which closes the page), over the preview.
class PdfPreviewPage : public QWidget {
    Q_OBJECT
public:
    PdfPreviewPage(const QString& title, PdfDocumentSource source, QWidget* parent = nullptr);

    PdfPreview* preview() const { return m_preview; }
    QPushButton* closeButton() const { return m_close; }
    QString title() const;

private:
    QLabel* m_title;
    QPushButton* m_close;
    PdfPreview* m_preview;
};

} // namespace tindrel::shell
