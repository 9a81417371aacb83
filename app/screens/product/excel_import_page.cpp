/*
 * Lets the user pick one Excel workbook and import its rows as products, then shows the figures or
 * the failure on the same page. The constructor builds every card once, and showState() decides
 * which are visible from four members: the chosen file, the importing flag, the result and the
 * failure text. Picking, starting and resetting change those members first and then call
 * showState(), so a new action must keep that order. Both coroutines hold a QPointer to the page
 * and test it after each await, since the page can be closed meanwhile. While the importing flag
 * is set, picking, starting and resetting all return at once.
 */
#include "excel_import_page.h"

#include "core/platform/file_selector.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tindrel {

using shell::plainLabel;

using shell::AppOverlay;
using shell::kitFont;
using shell::KitIcon;
using shell::kitPixmap;
using namespace shell::colors;

namespace {

constexpr QRgb kTitleBlue = 0xFF1E3A5F;
constexpr QRgb kGreen = kPrimary;
constexpr QRgb kBlue = kSecondary;
constexpr QRgb kAmber = kWarning;
constexpr QRgb kRed = kDanger;
constexpr int kColumnWidth = 700;

// Literals here hold accented letters, bullets and an ellipsis, so their bytes are decoded
// explicitly as UTF-8.
QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The parent must not be null: its device pixel ratio sets the resolution of the pixmap. The size
// is in logical pixels, for the label and the picture alike.
QLabel* iconLabel(KitIcon icon, QRgb color, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setPixmap(kitPixmap(icon, QColor::fromRgba(color), size, parent->devicePixelRatioF()));
    return label;
}

// A rounded card of the page's column.
QFrame* card(const QString& name, QRgb fill, QRgb border, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    // The rule is bound to the frame's object name, so the labels inside don't take on its border
    // and background. That is why the name is set here, and why it has to work as a style sheet
    // id.
    frame->setStyleSheet(
        QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:14px;}").arg(name, css(fill), css(border)));
    return frame;
}

} // namespace

namespace import_page_detail {

// The tappable block at the top: white with a grey border until a file is
// chosen, pale green with a thicker green border after; the change takes 200 ms.
class DropZone : public QWidget {
public:
    // The callback runs on each left press, whatever the page is doing; the page itself decides
    // whether a press counts. The animation is a child of the widget and goes with it.
    DropZone(std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
        , m_change(new QVariantAnimation(this)) {
        setObjectName(QStringLiteral("dropZone"));
        setFixedHeight(180);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setSpacing(8);
        column->addStretch(1);
        m_icon = new QLabel(this);
        m_icon->setFixedSize(48, 48);
        column->addWidget(m_icon, 0, Qt::AlignHCenter);
        m_title = plainLabel(QString(), QString(), this);
        m_title->setObjectName(QStringLiteral("dropZoneText"));
        m_title->setFont(kitFont(15, 600));
        column->addWidget(m_title, 0, Qt::AlignHCenter);
        auto* formats =
            plainLabel(text("Formats supportés : .xlsx, .xls"), QStringLiteral("color:%1;").arg(css(kMutedText)), this);
        formats->setFont(kitFont(12.5));
        column->addWidget(formats, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_change->setDuration(200);
        // Each animation step stores the blend factor and asks for a repaint; paintEvent() derives
        // the border and both colours from that one number.
        connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_look = v.toDouble();
            update();
        });
        // Fills in the first text and icon, so it has to come after both labels exist. No
        // animation, as there is no earlier look to leave.
        showChosen(false, false);
    }

    QLabel* title() const { return m_title; }

    // Text, text colour and icon switch at once; only the border and fill blend over time.
    // showState() calls this on every change of the page, so a call that finds the look already at
    // its target must not start an animation.
    void showChosen(bool chosen, bool animated = true) {
        m_title->setText(chosen ? text("Fichier sélectionné") : text("Cliquer pour sélectionner un fichier Excel"));
        m_title->setStyleSheet(QStringLiteral("color:%1;").arg(css(chosen ? kGreen : kStrongText)));
        m_icon->setPixmap(kitPixmap(chosen ? KitIcon::CheckCircle : KitIcon::UploadFile,
                                    QColor::fromRgba(chosen ? kGreen : kMutedText), 48, devicePixelRatioF()));
        const double target = chosen ? 1.0 : 0.0;
        // Stopping first keeps a running animation from overwriting the look set below.
        m_change->stop();
        if (!animated || m_look == target) {
            m_look = target;
            update();
            return;
        }
        // Starts from the present look, not from the opposite end. If a file is removed when the
        // blend has reached 0.4, it runs back from 0.4 to 0 without a jump.
        m_change->setStartValue(m_look);
        m_change->setEndValue(target);
        m_change->start();
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The border grows from 1 to 2 pixels with the blend. A stroke is centred on its path, so
        // the box is inset by half the width to stay inside the widget: at full blend the border
        // is 2, the inset 1, and the 180 pixel high zone gets a box 178 high.
        const double border = 1.0 + m_look;
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(mix(QColor::fromRgba(0xFFCBD5E1), QColor::fromRgba(kGreen), m_look), border));
        p.setBrush(mix(Qt::white, QColor::fromRgba(0xFFF0FDF4), m_look));
        p.drawRoundedRect(box, 16, 16);
    }

private:
    // May be empty; mousePressEvent() tests it before the call.
    std::function<void()> m_onTap;
    QVariantAnimation* m_change;
    QLabel* m_icon;
    QLabel* m_title;
    double m_look = 0; // 0: nothing chosen, 1: a file chosen
};

} // namespace import_page_detail

ExcelImportPage::ExcelImportPage(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ExcelImportPage"));
    // Filling uses the palette's Window colour, so this flag and the palette change below work as
    // a pair.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kPageBackground));
    setPalette(pal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    shell::ScreenHeaderBar::Options header;
    header.backLabel = QStringLiteral("Retour");
    header.title = text("Import Stock — Excel");
    header.subtitle = QString();
    header.icon = KitIcon::UploadFile;
    header.iconColor = kBlue;
    // Runs when the user goes back, also during an import. A page that sits in no navigator
    // ignores it.
    header.onBack = [this] {
        if (auto* nav = shell::Navigator::of(this))
            nav->popIfOnTop(this);
    };
    header.background = kTitleBlue;
    outer->addWidget(new shell::ScreenHeaderBar(header, this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Created without a parent; setWidget() at the end of the constructor hands it to the scroll
    // area, once its layout is in place.
    auto* canvas = new QWidget();
    canvas->setObjectName(QStringLiteral("importCanvas"));
    canvas->setStyleSheet(QStringLiteral("#importCanvas{background:%1;}").arg(css(kPageBackground)));
    auto* centre = new QHBoxLayout(canvas);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* columnBox = new QWidget(canvas);
    columnBox->setMaximumWidth(kColumnWidth);
    auto* column = new QVBoxLayout(columnBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The weights 1, 100 and 1 give the column nearly all the width until it reaches its maximum,
    // and the rest is then shared by the two sides. In a page 1000 wide, 952 remain inside the
    // margins: the column stops at 700 and about 126 is left on each side. In a page 600 wide it
    // takes nearly all of the 552.
    centre->addStretch(1);
    centre->addWidget(columnBox, 100);
    centre->addStretch(1);

    // 1. The drop zone.
    m_dropZone = new import_page_detail::DropZone([this] { pickFile(); }, columnBox);
    column->addWidget(m_dropZone);

    // 2. The chosen file.
    m_fileCard = card(QStringLiteral("importFileCard"), 0xFFFFFFFF, kBorder, columnBox);
    auto* fileRow = new QHBoxLayout(m_fileCard);
    fileRow->setContentsMargins(16, 12, 12, 12);
    fileRow->setSpacing(12);
    fileRow->addWidget(iconLabel(KitIcon::Table, kGreen, 28, m_fileCard));
    auto* fileTexts = new QVBoxLayout;
    fileTexts->setSpacing(2);
    m_fileName = plainLabel(QString(), QStringLiteral("color:%1;").arg(css(kStrongText)), m_fileCard);
    m_fileName->setFont(kitFont(14, 600));
    m_fileSize = plainLabel(QString(), QStringLiteral("color:%1;").arg(css(kMutedText)), m_fileCard);
    m_fileSize->setFont(kitFont(12.5));
    fileTexts->addWidget(m_fileName);
    fileTexts->addWidget(m_fileSize);
    fileRow->addLayout(fileTexts, 1);
    m_removeFile = new QToolButton(m_fileCard);
    m_removeFile->setToolTip(QStringLiteral("Supprimer"));
    m_removeFile->setIcon(shell::kitIcon(KitIcon::Close, QColor::fromRgba(kMutedText), 20));
    m_removeFile->setAutoRaise(true);
    m_removeFile->setCursor(Qt::PointingHandCursor);
    // The icon stays visible during an import, but reset() does nothing then.
    connect(m_removeFile, &QToolButton::clicked, this, [this] { reset(); });
    fileRow->addWidget(m_removeFile);
    column->addWidget(m_fileCard);

    // 3. The start button.
    m_importButton = shell::makeFilledButton(text("Lancer l'import"), kTitleBlue, columnBox);
    m_importButton->setObjectName(QStringLiteral("startImportButton"));
    m_importButton->setIcon(shell::kitIcon(KitIcon::UploadFile, Qt::white, 20));
    m_importButton->setFixedHeight(52);
    // The returned task is dropped; the coroutine carries on by itself, so it has to report its
    // own failures to the user.
    connect(m_importButton, &QPushButton::clicked, this, [this] { startImport(); });
    column->addWidget(m_importButton);

    // 4. While the rows are written.
    m_progressCard = card(QStringLiteral("importProgressCard"), 0xFFFFFFFF, kBorder, columnBox);
    auto* progressRow = new QHBoxLayout(m_progressCard);
    progressRow->setContentsMargins(20, 16, 20, 16);
    progressRow->setSpacing(16);
    progressRow->addWidget(new shell::ArcSpinner(QColor::fromRgba(kTitleBlue), 32, 3.5, 3, m_progressCard), 0,
                           Qt::AlignTop);
    auto* progressTexts = new QVBoxLayout;
    progressTexts->setSpacing(4);
    auto* running =
        plainLabel(text("Import en cours…"), QStringLiteral("color:%1;").arg(css(kStrongText)), m_progressCard);
    running->setFont(kitFont(15, 700));
    auto* steps = plainLabel(text("Lecture des feuilles, vérification des doublons et sauvegarde Firebase."),
                             QStringLiteral("color:%1;").arg(css(kMutedText)), m_progressCard);
    steps->setWordWrap(true);
    steps->setFont(kitFont(13));
    m_progressText = plainLabel(QString(), QStringLiteral("color:%1;").arg(css(kTitleBlue)), m_progressCard);
    m_progressText->setObjectName(QStringLiteral("importProgressText"));
    m_progressText->setFont(kitFont(14, 600));
    progressTexts->addWidget(running);
    progressTexts->addWidget(steps);
    progressTexts->addWidget(m_progressText);
    progressRow->addLayout(progressTexts, 1);
    column->addWidget(m_progressCard);

    // 5. The outcome; filled when a result comes.
    m_resultCard = new QFrame(columnBox);
    // Not made with card(), because the colours depend on the outcome; fillResultCard() sets them
    // under this object name.
    m_resultCard->setObjectName(QStringLiteral("importResultCard"));
    m_resultLayout = new QVBoxLayout(m_resultCard);
    m_resultLayout->setContentsMargins(20, 18, 20, 18);
    m_resultLayout->setSpacing(10);
    column->addWidget(m_resultCard);

    // 6. A failure of the import itself.
    m_errorCard = card(QStringLiteral("importErrorCard"), 0xFFFEF2F2, 0xFFFECACA, columnBox);
    auto* errorRow = new QHBoxLayout(m_errorCard);
    errorRow->setContentsMargins(20, 16, 20, 16);
    errorRow->setSpacing(14);
    errorRow->addWidget(iconLabel(KitIcon::Error, kRed, 28, m_errorCard), 0, Qt::AlignTop);
    auto* errorTexts = new QVBoxLayout;
    auto* critical = plainLabel(text("Erreur critique"), QStringLiteral("color:%1;").arg(css(kRed)), m_errorCard);
    critical->setFont(kitFont(15, 700));
    m_errorText = plainLabel(QString(), QStringLiteral("color:%1;").arg(css(kStrongText)), m_errorCard);
    m_errorText->setWordWrap(true);
    errorTexts->addWidget(critical);
    errorTexts->addWidget(m_errorText);
    errorRow->addLayout(errorTexts, 1);
    column->addWidget(m_errorCard);

    column->addStretch(1);
    scroll->setWidget(canvas);
    outer->addWidget(scroll, 1);
    // Must stay last: it touches the widgets created above, and it hides the cards that have
    // nothing to show yet.
    showState();
}

// Defined here because the header only declares DropZone; turning the pointer into a QWidget*
// needs the full class. The same holds for the title below.
QWidget* ExcelImportPage::dropZone() const {
    return m_dropZone;
}
QLabel* ExcelImportPage::dropZoneText() const {
    return m_dropZone->title();
}

// A failed or cancelled choice leaves the earlier file and its result on the page, as the members
// change only after the last check.
QCoro::Task<> ExcelImportPage::pickFile() {
    if (m_importing)
        co_return;
    // The page may be destroyed while the chooser is open, so no member may be touched after the
    // await before this pointer is tested.
    QPointer<ExcelImportPage> self(this);
    std::optional<PickedFile> file;
    try {
        // Handlers are tried in order, so the one that can read the error code stands before the
        // general one. A wrong extension gets its own message; other failures share one.
        file = co_await FileSelector::openFile(FileSelector::kWorkbookExtensions);
    } catch (const PlatformError& e) {
        if (self)
            AppOverlay::showError(e.code() == QLatin1String("bad-extension")
                                      ? text("Choisissez un fichier Excel (.xlsx ou .xls).")
                                      : text("Le fichier choisi n'a pas pu être lu."));
        co_return;
    } catch (const std::exception&) {
        if (self)
            AppOverlay::showError(text("Le fichier choisi n'a pas pu être lu."));
        co_return;
    }
    // The importing flag is tested a second time: with an earlier file still chosen, an import can
    // be started while the chooser is open, and its file must not be replaced under it.
    if (!self || !file || m_importing)
        co_return;
    // A new file makes the last outcome stale, so result and failure go together with the old
    // file.
    m_file = std::move(file);
    m_result.reset();
    m_failure.clear();
    showState();
}

QCoro::Task<> ExcelImportPage::startImport() {
    if (!m_file || m_importing)
        co_return;
    // Checked before any state changes, so a refused start leaves the page, including an earlier
    // result, as it was.
    if (session().isSubUser) {
        AppOverlay::showError(text("Vous n'avez pas cette permission."));
        co_return;
    }
    QPointer<ExcelImportPage> self(this);
    // Set before the first await, so a second press finds it and returns. It also keeps pickFile()
    // and reset() from changing the file whose name and bytes are handed to the service.
    m_importing = true;
    m_result.reset();
    m_failure.clear();
    // A total of 0 empties the label, so the card doesn't open with the count of the previous
    // import.
    showProgress(0, 0);
    showState();

    // Already a std::function, so no converted temporary sits in the co_await expression.
    const ExcelImportService::Progress progress = [self](int done, int total) {
        if (self)
            self->showProgress(done, total);
    };
    // Kept in locals until the page is known to exist. After an exception the result stays empty
    // and the failure has text; after a normal return it is the other way round.
    std::optional<ImportResult> result;
    QString failure;
    try {
        result = co_await m_service.importFromExcel(m_file->name, m_file->bytes, progress);
    } catch (const std::exception&) {
        failure = text("L'import s'est arrêté sur une erreur inattendue.");
    }
    if (!self)
        co_return;
    // Cleared before showState(), which hides the result card and disables the start button as
    // long as it is set.
    m_importing = false;
    m_result = std::move(result);
    m_failure = failure;
    showState();
}

// Drops the file along with the outcome, so the next import starts from an empty drop zone.
// Ignored during an import, which still needs the file.
void ExcelImportPage::reset() {
    if (m_importing)
        return;
    m_file.reset();
    m_result.reset();
    m_failure.clear();
    showState();
}

void ExcelImportPage::showProgress(int done, int total) {
    // With 40 of 120 rows done it reads "40 / 120 lignes". While the total is unknown or 0 the
    // label is empty.
    m_progressText->setText(total > 0 ? text("%1 / %2 lignes").arg(done).arg(total) : QString());
}

// Brings every card in line with the members and changes none of them, so it can be called after
// any change. A new state that affects visibility belongs here and not in the actions.
void ExcelImportPage::showState() {
    m_dropZone->showChosen(m_file.has_value());
    m_fileCard->setVisible(m_file.has_value());
    if (m_file) {
        m_fileName->setText(m_file->name);
        // Size in units of 1024 bytes with one decimal: 1536 bytes gives "1.5 Ko".
        // QString::number() writes a point whatever the locale.
        m_fileSize->setText(QString::number(double(m_file->bytes.size()) / 1024.0, 'f', 1) + text(" Ko"));
    }
    m_importButton->setEnabled(m_file.has_value() && !m_importing);
    m_progressCard->setVisible(m_importing);
    // The card is rebuilt before it is shown, so the previous import's figures never appear.
    const bool showResult = m_result.has_value() && !m_importing;
    if (showResult)
        fillResultCard();
    m_resultCard->setVisible(showResult);
    m_errorText->setText(m_failure);
    m_errorCard->setVisible(!m_failure.isEmpty());
}

// Needs a result, as it reads m_result without a test; showState() calls it under that condition.
// The card is emptied and built anew each time, since the number of parts depends on the errors.
void ExcelImportPage::fillResultCard() {
    // takeAt() hands over the layout item but not the widget in it, so both are deleted. The title
    // and figure rows are layouts of their own, whose widgets belong to the card and would stay on
    // it if only the row were deleted. One level is enough because those rows hold nothing but
    // widgets; a deeper nesting would need a deeper loop.
    while (QLayoutItem* item = m_resultLayout->takeAt(0)) {
        if (QWidget* w = item->widget())
            delete w;
        else if (QLayout* l = item->layout()) {
            while (QLayoutItem* inner = l->takeAt(0)) {
                delete inner->widget();
                delete inner;
            }
        }
        // For a nested row the item is the layout itself, so this also frees the row, after its
        // widgets.
        delete item;
    }
    const ImportResult& r = *m_result;
    // Errors don't mean that nothing was imported: the figures are shown in both cases, and this
    // flag picks the colours, icon, title and whether the list of errors follows.
    const bool clean = !r.hasErrors();
    const QRgb accent = clean ? kGreen : kAmber;
    m_resultCard->setStyleSheet(
        QStringLiteral("#importResultCard{background:%1;border:1px solid %2;border-radius:14px;}")
            .arg(css(clean ? 0xFFF0FDF4 : 0xFFFFFBEB), css(clean ? 0xFFBBF7D0 : 0xFFFDE68A)));
    m_resultCard->setProperty("warning", !clean);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(iconLabel(clean ? KitIcon::CheckCircle : KitIcon::Warning, accent, 26, m_resultCard));
    auto* title =
        plainLabel(clean ? text("Import terminé avec succès") : text("Import terminé avec des avertissements"),
                   QStringLiteral("color:%1;").arg(css(accent)), m_resultCard);
    title->setObjectName(QStringLiteral("importResultTitle"));
    title->setFont(kitFont(16, 700));
    titleRow->addWidget(title, 1);
    m_resultLayout->addLayout(titleRow);

    // Adds one line of icon, caption and number. The object name goes on the number, so each value
    // can be found apart from its caption.
    const auto figure = [this](KitIcon icon, const QString& label, int value, QRgb color, const QString& name) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(iconLabel(icon, color, 20, m_resultCard));
        auto* caption = plainLabel(label, QStringLiteral("color:%1;").arg(css(kStrongText)), m_resultCard);
        caption->setFont(kitFont(14));
        row->addWidget(caption, 1);
        auto* number = plainLabel(QString::number(value), QStringLiteral("color:%1;").arg(css(color)), m_resultCard);
        number->setObjectName(name);
        number->setFont(kitFont(15, 700));
        row->addWidget(number);
        m_resultLayout->addLayout(row);
    };
    figure(KitIcon::Document, text("Feuilles traitées"), r.sheets, kStrongText, QStringLiteral("importSheets"));
    figure(KitIcon::Inventory, text("Produits créés"), r.created, kGreen, QStringLiteral("importCreated"));
    figure(KitIcon::Refresh, text("Produits mis à jour"), r.updated, kBlue, QStringLiteral("importUpdated"));

    if (!clean) {
        auto* rule = new QFrame(m_resultCard);
        rule->setFrameShape(QFrame::HLine);
        rule->setStyleSheet(QStringLiteral("color:%1;").arg(css(0xFFFDE68A)));
        m_resultLayout->addWidget(rule);
        auto* count = plainLabel(QString::number(r.errors.size()) + text(" erreur(s) :"),
                                 QStringLiteral("color:%1;").arg(css(kStrongText)), m_resultCard);
        count->setObjectName(QStringLiteral("importErrorCount"));
        count->setFont(kitFont(14, 600));
        m_resultLayout->addWidget(count);
        QStringList lines;
        lines.reserve(r.errors.size());
        for (const QString& e : r.errors)
            lines.append(text("• ") + e);
        // One label for all the lines: thousands of failed rows stay light.
        auto* list =
            plainLabel(lines.join(QLatin1Char('\n')), QStringLiteral("color:%1;").arg(css(kRed)), m_resultCard);
        list->setObjectName(QStringLiteral("importErrorList"));
        list->setWordWrap(true);
        // Lets the user select the messages with the mouse and copy them.
        list->setTextInteractionFlags(Qt::TextSelectableByMouse);
        list->setFont(kitFont(13));
        m_resultLayout->addWidget(list);
    }

    auto* again = shell::makeOutlinedButton(text("Nouvel import"), m_resultCard);
    again->setObjectName(QStringLiteral("newImportButton"));
    again->setIcon(shell::kitIcon(KitIcon::Refresh, QColor::fromRgba(kStrongText), 18));
    again->setMinimumHeight(44);
    // reset() clears the result before showState() runs, so the card is hidden and not rebuilt,
    // and this button isn't deleted during its own click. A handler that refilled the card
    // directly would delete it.
    connect(again, &QPushButton::clicked, this, [this] { reset(); });
    m_resultLayout->addWidget(again);
}

} // namespace tindrel
