#include "shell/kit/placeholders.h"

#include "shell/extras/extras.h"
#include "shell/image_cache/web_image_cache.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel::shell {

using namespace colors;

// ---- CachedImageWidget ----

CachedImageWidget::CachedImageWidget(const QString& url, double height, std::optional<double> width, ImageFit fit,
                                     double radius, QWidget* parent)
    : QWidget(parent)
    , m_url(url)
    , m_fit(fit)
    , m_radius(radius)
    , m_placeholder(placeholderColor()) {
    setFixedSize(qRound(width.value_or(height)), qRound(height));
    switch (classifyImageSource(url)) {
    case ImageSourceKind::Empty:
        m_image = defaultProductPicture();
        setState(State::DefaultPicture);
        break;
    case ImageSourceKind::Asset:
        m_image = QImage(assetResourcePath(url));
        setState(m_image.isNull() ? State::Placeholder : State::Loaded);
        break;
    case ImageSourceKind::Refused:
        setState(State::Failed);
        break;
    case ImageSourceKind::Web: {
        WebImageCache& cache = WebImageCache::instance();
        if (const auto image = cache.cached(url)) {
            m_image = *image;
            setState(State::Loaded);
        } else {
            setState(State::Loading);
            cache.request(url, this, [this](const QImage& image) {
                m_image = image;
                setState(image.isNull() ? State::Failed : State::Loaded);
            });
        }
        break;
    }
    }
}

void CachedImageWidget::setState(State state) {
    m_state = state;
    update();
    emit stateChanged(state);
}

void CachedImageWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    p.setClipPath(clip);
    switch (m_state) {
    case State::DefaultPicture:
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80, 80));
        drawImageFitted(&p, rect(), m_image, ImageFit::Fill);
        break;
    case State::Loaded:
        // Web pictures cover their box; packaged ones follow the given fit.
        drawImageFitted(&p, rect(), m_image,
                        classifyImageSource(m_url) == ImageSourceKind::Web ? ImageFit::Cover : m_fit);
        break;
    case State::Loading:
    case State::Placeholder:
        p.fillRect(rect(), m_placeholder);
        break;
    case State::Failed: {
        p.fillRect(rect(), m_placeholder);
        const int side = qMax(12, qMin(32, qMin(width(), height()) / 2));
        QRect icon(0, 0, side, side);
        icon.moveCenter(rect().center());
        p.drawPixmap(icon, kitPixmap(KitIcon::Photo, QColor::fromRgba(kMutedText), side, devicePixelRatioF()));
        break;
    }
    }
}

// ---- CardLoaderLottie ----

CardLoaderLottie::CardLoaderLottie(int side, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this)) {
    setFixedSize(side, side);
    QFile file(QStringLiteral(":/images/loader_setting.json"));
    if (file.open(QIODevice::ReadOnly))
        m_animation = extras::module().animation(file.readAll(), "images/loader_setting.json");
    if (!m_animation)
        qWarning("The loading animation could not be read");
    const double rate = m_animation && m_animation->frameRate() > 0 ? m_animation->frameRate() : 30.0;
    m_timer->setInterval(qMax(10, qRound(1000.0 / rate)));
    connect(m_timer, &QTimer::timeout, this, [this] {
        const int frames = frameCount();
        m_frame = frames > 0 ? (m_frame + 1) % frames : 0;
        update();
    });
}

CardLoaderLottie::~CardLoaderLottie() = default;

int CardLoaderLottie::frameCount() const {
    return m_animation ? m_animation->frameCount() : 0;
}

QImage CardLoaderLottie::renderFrame(int frame) const {
    const qreal dpr = devicePixelRatioF();
    QImage image(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (m_animation)
        m_animation->render(qBound(0, frame, qMax(0, frameCount() - 1)), image);
    image.setDevicePixelRatio(dpr);
    return image;
}

void CardLoaderLottie::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPoint(0, 0), renderFrame(m_frame));
}

void CardLoaderLottie::showEvent(QShowEvent*) {
    if (m_animation)
        m_timer->start();
}

void CardLoaderLottie::hideEvent(QHideEvent*) {
    m_timer->stop();
}

// ---- noDataFoundImage ----

QWidget* noDataFoundImage(const QString& caption, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("noDataFound"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addSpacing(20);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap(QStringLiteral(":/images/empty_screen.png")));
    picture->setAlignment(Qt::AlignCenter);
    column->addWidget(picture, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    auto* text = new QLabel(caption);
    text->setObjectName(QStringLiteral("caption"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(kitFont(18, 700));
    text->setStyleSheet(QStringLiteral("color: black;"));
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    return box;
}

// ---- ExportButton ----

ExportButton::ExportButton(QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("Recherche..."));
    m_search->setFixedSize(300, 40);
    m_search->addAction(kitIcon(KitIcon::Search, QColor::fromRgba(kMutedText), 20), QLineEdit::TrailingPosition);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 0 10px;"
                                           " background: white; font-family: Inter; font-size: 14px; }")
                                .arg(css(kBorder)));
    row->addWidget(m_search);
    row->addStretch(1);
    for (KitIcon icon : {KitIcon::Copy, KitIcon::Table, KitIcon::Document, KitIcon::Pdf, KitIcon::Print}) {
        auto* label = new QLabel;
        label->setPixmap(kitPixmap(icon, QColor::fromRgba(kStrongText), 24, 2.0));
        label->setContentsMargins(6, 0, 6, 0);
        row->addWidget(label);
    }
}

} // namespace tindrel::shell
