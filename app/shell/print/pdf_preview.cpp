#include "pdf_preview.h"

#include "core/platform/printing.h"
#include "shell/extras/extras.h"
#include "shell/frame/navigator.h"
#include "shell/kit/buttons.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtDebug>

namespace tindrel::shell {

namespace {

constexpr qreal kMm = 72.0 / 25.4;

const QString kBuildFailedText = QStringLiteral("Le document n'a pas pu être préparé.");
const QString kUnreadableText = QStringLiteral("Le document n'a pas pu être affiché.");
const QString kPrintFailedText = QStringLiteral("Impossible d'imprimer le document.");
const QString kShareFailedText = QStringLiteral("Impossible de partager le document.");

// The app bar of a preview page: dark like the other full-page headers.
class PreviewAppBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0xFF0F172A));
    }
};

} // namespace

QList<PreviewPageFormat> previewPageFormats() {
    const qreal cm2 = 20 * kMm;
    return {
        {QStringLiteral("A4"), QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                           QMarginsF(cm2, cm2, cm2, cm2), QPageLayout::Point)},
        {QStringLiteral("Letter"), QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                               QMarginsF(72, 72, 72, 72), QPageLayout::Point)},
    };
}

QString defaultPreviewFormatName() {
    return defaultPreviewFormatName(QLocale::system().territory());
}

QString defaultPreviewFormatName(QLocale::Territory territory) {
    switch (territory) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
        return QStringLiteral("Letter");
    default:
        return QStringLiteral("A4");
    }
}

PdfPreview::PdfPreview(PdfDocumentSource source, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source)) {
    setObjectName(QStringLiteral("pdfPreview"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#pdfPreview { background: %1; }").arg(colors::css(colors::kPageBackground)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    m_progress = new QWidget(m_stack);
    auto* progressColumn = new QVBoxLayout(m_progress);
    progressColumn->addStretch(1);
    progressColumn->addWidget(new CardLoaderLottie(80, m_progress), 0, Qt::AlignCenter);
    progressColumn->addStretch(1);
    m_stack->addWidget(m_progress);

    // A document still loading when it arrives is shown once it is read.
    m_pages = extras::module().pdfPages(m_stack, [this](extras::PdfPages::Status status) {
        if (m_state != State::Building || m_bytes.isEmpty())
            return;
        if (status == extras::PdfPages::Status::Ready)
            setState(State::Ready);
        else if (status == extras::PdfPages::Status::Error)
            fail(kUnreadableText);
    });
    m_view = m_pages->view();
    m_stack->addWidget(m_view);

    m_errorView = new QWidget(m_stack);
    auto* errorColumn = new QVBoxLayout(m_errorView);
    errorColumn->setSpacing(12);
    errorColumn->addStretch(1);
    auto* errorIcon = new QLabel(m_errorView);
    errorIcon->setPixmap(kitPixmap(KitIcon::Error, QColor::fromRgba(colors::kDanger), 48, devicePixelRatioF()));
    errorIcon->setAlignment(Qt::AlignCenter);
    errorColumn->addWidget(errorIcon);
    m_errorLabel = new QLabel(m_errorView);
    m_errorLabel->setObjectName(QStringLiteral("pdfError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setFont(kitFont(15, 600));
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(colors::kStrongText)));
    errorColumn->addWidget(m_errorLabel);
    errorColumn->addStretch(1);
    m_stack->addWidget(m_errorView);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pdfActions"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("#pdfActions { background: white; border-top: 1px solid %1; }")
                           .arg(colors::css(colors::kBorder)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    row->addStretch(1);

    m_print = makeFilledButton(QStringLiteral("Imprimer"), colors::kPrimary, bar);
    m_print->setObjectName(QStringLiteral("pdfPrint"));
    m_print->setIcon(kitIcon(KitIcon::Print, Qt::white, 18));
    m_print->setToolTip(QStringLiteral("Imprimer"));
    connect(m_print, &QPushButton::clicked, this, [this] { print(); });
    row->addWidget(m_print);

    m_share = makeOutlinedButton(QStringLiteral("Partager"), bar);
    m_share->setObjectName(QStringLiteral("pdfShare"));
    m_share->setIcon(kitIcon(KitIcon::Download, QColor::fromRgba(colors::kStrongText), 18));
    m_share->setToolTip(QStringLiteral("Partager"));
    connect(m_share, &QPushButton::clicked, this, [this] { share(); });
    row->addWidget(m_share);

    m_format = new QComboBox(bar);
    m_format->setObjectName(QStringLiteral("pdfFormat"));
    m_format->setToolTip(QStringLiteral("Format de page"));
    m_format->setMinimumWidth(120);
    for (const PreviewPageFormat& f : previewPageFormats())
        m_format->addItem(f.name);
    m_format->setCurrentText(defaultPreviewFormatName());
    row->addWidget(m_format);

    m_orientation = new QComboBox(bar);
    m_orientation->setObjectName(QStringLiteral("pdfOrientation"));
    m_orientation->setToolTip(QStringLiteral("Orientation"));
    m_orientation->setMinimumWidth(120);
    m_orientation->addItem(QStringLiteral("Portrait"), int(QPageLayout::Portrait));
    m_orientation->addItem(QStringLiteral("Paysage"), int(QPageLayout::Landscape));
    row->addWidget(m_orientation);
    row->addStretch(1);
    column->addWidget(bar);

    connect(m_format, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });
    connect(m_orientation, &QComboBox::currentIndexChanged, this, [this] { rebuild(); });

    updateActions();
    loadCapabilities();
    rebuild();
}

PdfPreview::~PdfPreview() {
    m_pages->detach();
}

int PdfPreview::pageCount() const {
    return m_state == State::Ready ? m_pages->pageCount() : 0;
}

QString PdfPreview::pageFormatName() const {
    return m_format->currentText();
}

QPageLayout::Orientation PdfPreview::orientation() const {
    return QPageLayout::Orientation(m_orientation->currentData().toInt());
}

QPageLayout PdfPreview::pageLayout() const {
    for (PreviewPageFormat f : previewPageFormats()) {
        if (f.name == pageFormatName()) {
            f.layout.setOrientation(orientation());
            return f.layout;
        }
    }
    return {};
}

void PdfPreview::setPageFormat(const QString& name) {
    m_format->setCurrentText(name);
}

void PdfPreview::setOrientation(QPageLayout::Orientation orientation) {
    m_orientation->setCurrentIndex(m_orientation->findData(int(orientation)));
}

void PdfPreview::rebuild() {
    ++m_generation;
    ++m_buildCount;
    build(m_generation, pageLayout());
}

QCoro::Task<> PdfPreview::build(quint64 generation, QPageLayout layout) {
    QPointer<PdfPreview> self(this);
    setState(State::Building);
    m_stack->setCurrentWidget(m_progress);
    QByteArray bytes;
    QString error;
    try {
        if (!m_source)
            throw std::runtime_error(kBuildFailedText.toStdString());
        bytes = co_await m_source(layout);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        if (error.trimmed().isEmpty())
            error = kBuildFailedText;
    } catch (...) {
        error = kBuildFailedText;
    }
    // A later change of format or orientation has asked for a newer document.
    if (!self || generation != self->m_generation)
        co_return;
    if (!error.isEmpty()) {
        qWarning().noquote() << "PDF preview:" << error;
        self->fail(error);
        co_return;
    }
    self->showDocument(bytes);
}

void PdfPreview::showDocument(const QByteArray& bytes) {
    m_pages->close();
    m_bytes = bytes;
    m_error.clear();
    if (bytes.isEmpty()) {
        // A document without pages: an empty view, nothing to print.
        m_stack->setCurrentWidget(m_view);
        setState(State::Ready);
        return;
    }
    const extras::PdfPages::Status status = m_pages->show(bytes);
    m_stack->setCurrentWidget(m_view);
    switch (status) {
    case extras::PdfPages::Status::Ready:
        setState(State::Ready);
        break;
    case extras::PdfPages::Status::Loading:
        break; // finished by the status callback
    case extras::PdfPages::Status::Error:
        fail(kUnreadableText);
        break;
    }
}

void PdfPreview::fail(const QString& text) {
    m_pages->close();
    m_bytes.clear();
    m_error = text;
    m_errorLabel->setText(text);
    m_stack->setCurrentWidget(m_errorView);
    setState(State::Failed);
}

void PdfPreview::setState(State state) {
    const bool changed = m_state != state;
    m_state = state;
    updateActions();
    if (changed || state != State::Building)
        emit stateChanged(state);
}

void PdfPreview::updateActions() {
    m_print->setVisible(m_capabilitiesKnown && m_canPrint);
    m_share->setVisible(m_capabilitiesKnown && m_canShare);
    const bool hasPages = m_state == State::Ready && !m_bytes.isEmpty();
    m_print->setEnabled(hasPages && !m_acting);
    m_share->setEnabled(hasPages && !m_acting);
}

QCoro::Task<> PdfPreview::loadCapabilities() {
    QPointer<PdfPreview> self(this);
    PrintingInfo info;
    try {
        info = co_await Printing::info();
    } catch (const std::exception&) {
        // Without an answer the system is taken to do neither.
    }
    if (!self)
        co_return;
    self->m_canPrint = info.canPrint;
    self->m_canShare = info.canShare;
    self->m_capabilitiesKnown = true;
    self->updateActions();
}

QCoro::Task<> PdfPreview::print() {
    return act(Action::Print);
}

QCoro::Task<> PdfPreview::share() {
    return act(Action::Share);
}

QCoro::Task<> PdfPreview::act(Action action) {
    QPointer<PdfPreview> self(this);
    if (m_acting || m_state != State::Ready || m_bytes.isEmpty())
        co_return;
    // One press, one job: both actions wait until this one has ended.
    m_acting = true;
    updateActions();
    const QByteArray bytes = m_bytes;
    bool failed = false;
    try {
        if (action == Action::Print)
            co_await Printing::layoutPdf(bytes, kDefaultPrintJobName);
        else
            co_await Printing::sharePdf(bytes, kDefaultSharedPdfName);
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self)
        co_return;
    self->m_acting = false;
    self->updateActions();
    if (failed)
        AppOverlay::showError(action == Action::Print ? kPrintFailedText : kShareFailedText);
}

PdfPreviewPage::PdfPreviewPage(const QString& title, PdfDocumentSource source, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new PreviewAppBar(this);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 12, 0);
    m_title = new QLabel(title, bar);
    m_title->setObjectName(QStringLiteral("pdfPageTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(kitFont(18, 700));
    m_title->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_title);
    row->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Fermer"), bar);
    m_close->setObjectName(QStringLiteral("pdfClose"));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFont(kitFont(17, 500));
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: white; background: transparent; border: none;"
                                          " border-radius: 8px; padding: 8px 14px; }"
                                          "QPushButton:hover { background: rgba(255,255,255,20); }"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this))
            navigator->pop();
    });
    row->addWidget(m_close);
    column->addWidget(bar);

    m_preview = new PdfPreview(std::move(source), this);
    column->addWidget(m_preview, 1);
}

QString PdfPreviewPage::title() const {
    return m_title->text();
}

} // namespace tindrel::shell
