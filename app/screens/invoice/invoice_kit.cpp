/*
 * Draws and measures the invoices' text and assembles it into headers, rows, bands and totals,
 * then adds the floating buttons and the profile-dependent view around them. Text goes through
 * SheetText, whose line breaking serves measuring and painting alike, so heights and drawn lines
 * agree. The builder functions create unparented widgets that belong to whatever layout or parent
 * the caller puts them in, and some hand back the text widgets for later reading. FloatingActions
 * sits on top of its page outside any layout, so its place() must run again when the page's size
 * changes. ProfileGate follows the profile provider and only switches between pages built
 * beforehand.
 */
#include "invoice_kit.h"

#include "core/util/dates.h"
#include "provider/providers.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/slow_load_hint.h"
#include "shell/overlay/app_overlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tindrel::invoice {

QString sellerOrAdmin(const std::optional<QString>& sellerName) {
    // The text "null" is treated as no name, so that word does not reach the invoice as a seller.
    if (!sellerName || sellerName->isEmpty() || *sellerName == u"null")
        return QStringLiteral("Admin");
    return *sellerName;
}

QString datePart(const std::optional<QString>& dateText) {
    // A missing date gives an empty text, which still takes up one line when shown in a SheetText.
    if (!dateText)
        return QString();
    return frenchDate(*dateText).value_or(dateText->left(10));
}

QString xof(const QString& figure) {
    return QStringLiteral("XOF ") + figure;
}

void showTicketError() {
    shell::AppOverlay::showError(kTicketUnavailableText);
}

SheetText::SheetText(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment, int maxLines,
                     QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(color)
    , m_alignment(alignment)
    , m_maxLines(maxLines) {
    // The font lives in the widget itself rather than in a member, so measuring and painting must
    // both read font(); that is also how a later font change reaches them.
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Breaks the text into the lines to draw at `width`, from the kept results when that width was
// laid out before. It is const because layouts call it while measuring; the kept results are
// therefore mutable.
QStringList SheetText::linesFor(int width) const {
    if (m_text.isEmpty())
        return {};
    // A widget not yet laid out can be 0 wide; from here on that counts as 1, both for the layout
    // and as the key of the kept result.
    width = qMax(width, 1);
    for (const auto& [laidWidth, laidLines] : m_laidOut) {
        if (laidWidth == width)
            return laidLines;
    }
    const QFontMetricsF metrics(font());
    QStringList lines;
    // QTextLayout does not break at a newline character by itself, so each paragraph gets its own
    // layout.
    for (const QString& paragraph : m_text.split(u'\n')) {
        QTextLayout layout(paragraph, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line's start and length are read, since it
            // decides how much text the line takes. The piece keeps its trailing space, which the
            // join below relies on to keep words apart.
            line.setLineWidth(width);
            lines.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        if (paragraph.isEmpty())
            lines.append(QString());
    }
    if (m_maxLines > 0 && lines.size() > m_maxLines) {
        QString rest = lines.mid(m_maxLines - 1).join(QString());
        lines = lines.mid(0, m_maxLines - 1);
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    }
    // Only four widths are kept, and the one laid out first goes first, so a window being dragged
    // through many widths does not make the list grow.
    constexpr qsizetype kKeptWidths = 4;
    if (m_laidOut.size() >= kKeptWidths)
        m_laidOut.removeFirst();
    m_laidOut.append({width, lines});
    return lines;
}

int SheetText::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    // An empty text counts as one line, so its row keeps its height. With a line spacing of 17,
    // three lines give 51.
    return qMax(1, int(linesFor(width).size())) * metrics.lineSpacing();
}

QSize SheetText::sizeHint() const {
    // -1 means not measured yet; the width is worked out once and kept until the font changes.
    if (m_naturalWidth < 0) {
        const QFontMetrics metrics(font());
        int natural = 0;
        // The widest paragraph decides. The 2 extra pixels give slack over the measured advance,
        // because the height below is laid out at exactly this width and a tight fit could wrap.
        for (const QString& paragraph : m_text.split(u'\n'))
            natural = qMax(natural, metrics.horizontalAdvance(paragraph) + 2);
        m_naturalWidth = natural;
    }
    return {m_naturalWidth, heightForWidth(m_naturalWidth)};
}

// The smaller of the two widths is taken so that a short text such as "5" does not demand more
// room than it fills. One line is just the lower bound for the height; the height for wrapped text
// comes from heightForWidth().
QSize SheetText::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // Narrow enough to wrap, wide enough for a few characters on each line.
    const int least = qMin(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("XOF 00")));
    return {least, metrics.lineSpacing()};
}

void SheetText::changeEvent(QEvent* event) {
    // Kept lines and natural width were measured with the previous font; without this reset the
    // text would be wrapped and sized for the wrong glyph widths.
    if (event->type() == QEvent::FontChange) {
        m_laidOut.clear();
        m_naturalWidth = -1;
    }
    QWidget::changeEvent(event);
}

void SheetText::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(m_color);
    p.setFont(font());
    const QFontMetrics metrics(font());
    int y = 0;
    // Uses the same lines and the same spacing as heightForWidth(), so a widget given that height
    // shows all of its lines. A change to the step of `y` must be made there too.
    for (const QString& line : linesFor(width())) {
        p.drawText(QRect(0, y, width(), metrics.lineSpacing()), int(m_alignment | Qt::AlignVCenter), line);
        y += metrics.lineSpacing();
    }
}

SheetText* sheetText(const QString& text, qreal pixels, int weight, QRgb color, Qt::Alignment alignment, int maxLines) {
    return new SheetText(text, shell::kitFont(pixels, weight), QColor::fromRgba(color), alignment, maxLines);
}

Band::Band(QColor color, double radius, QWidget* parent)
    : QWidget(parent)
    , m_color(std::move(color))
    , m_radius(radius) {}

void Band::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen the fill has no outline. A radius of 0 gives square corners, as for the table
    // head.
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(rect(), m_radius, m_radius);
}

namespace {

// The whole shop picture, fitted into a rounded square with its proportions
// kept (never cut, never stretched); an empty square when there is none or it
// cannot be read.
class ShopPicture : public QWidget {
public:
    ShopPicture(const QString& url, int side, QWidget* parent = nullptr)
        : QWidget(parent) {
        // The size is fixed before the early return, so the header keeps the same proportions with
        // or without a picture.
        setFixedSize(side, side);
        setObjectName(QStringLiteral("shopPicture"));
        if (url.trimmed().isEmpty())
            return;
        auto* image = new shell::CachedImageWidget(url, side, side, shell::ImageFit::Contain, 15, this);
        image->setGeometry(0, 0, side, side);
        const auto hideWhenUnreadable = [image](shell::CachedImageWidget::State state) {
            image->setVisible(state != shell::CachedImageWidget::State::Failed &&
                              state != shell::CachedImageWidget::State::Placeholder);
        };
        // The image may already have settled while it was being constructed, and the signal
        // reports only later changes, so the current state is applied once by hand. While loading,
        // the image stays visible.
        hideWhenUnreadable(image->state());
        connect(image, &shell::CachedImageWidget::stateChanged, image, hideWhenUnreadable);
    }
};

} // namespace

// `texts` may be null; otherwise name, address and phone are appended in that order, after
// whatever the list already holds. The list only refers to the widgets, which belong to the
// returned header.
QWidget* shopHeader(const PersonalInformationModel& profile, int pictureSide, QList<SheetText*>* texts) {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    SheetText* name = sheetText(profile.companyName, 18, 700);
    name->setObjectName(QStringLiteral("shopName"));
    SheetText* address = sheetText(profile.countryName, 14);
    SheetText* phone = sheetText(profile.phoneNumberText(), 14);
    for (SheetText* text : {name, address, phone}) {
        column->addWidget(text);
        if (texts)
            texts->append(text);
    }
    // Takes up the spare height when the picture is taller than the three lines, which keeps them
    // together at the top.
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addWidget(new ShopPicture(profile.pictureUrl, pictureSide), 0, Qt::AlignTop);
    return header;
}

SideRow addSideRow(QVBoxLayout* column, const QString& left, const QString& right, qreal pixels) {
    auto* row = new QHBoxLayout;
    row->setSpacing(24);
    SideRow texts{sheetText(left, pixels), sheetText(right, pixels, 400, 0xFF111827, Qt::AlignRight)};
    // Equal stretch shares the width between both sides: in a row 624 wide, the gap of 24 leaves
    // 300 for each, and a longer text wraps within its half.
    row->addWidget(texts.left, 1);
    row->addWidget(texts.right, 1);
    column->addLayout(row);
    return texts;
}

Band* tableHead(const QStringList& titles, const QList<int>& widths, QRgb color) {
    auto* band = new Band(QColor::fromRgba(color));
    band->setObjectName(QStringLiteral("tableHead"));
    band->setFixedHeight(30);
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < titles.size(); ++i) {
        const bool last = i == titles.size() - 1;
        auto* title = new QLabel(titles.at(i), band);
        title->setTextFormat(Qt::PlainText);
        title->setFont(shell::kitFont(14, 700));
        title->setStyleSheet(QStringLiteral("color: white;"));
        title->setIndent(0);
        title->setContentsMargins(8, 0, 8, 0);
        title->setAlignment(Qt::AlignVCenter | (last ? Qt::AlignRight : Qt::AlignLeft));
        // A column without a given width gets 100, as in tableRow(). The fixed widths, the side
        // margins of 8 and the zero spacing must match there, or the titles no longer stand above
        // their cells.
        title->setFixedWidth(widths.value(i, 100));
        row->addWidget(title);
    }
    // Absorbs the width beyond the columns, so they stay packed at the left instead of spreading
    // out.
    row->addStretch(1);
    return band;
}

QWidget* tableRow(const QList<QWidget*>& cells, const QList<int>& widths, int minHeight) {
    auto* rowWidget = new QWidget;
    rowWidget->setMinimumHeight(minHeight);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    for (int i = 0; i < cells.size(); ++i) {
        // The cell's content is wrapped in a holder that carries the fixed width and the padding,
        // so the widgets passed in need no sizing of their own. They become children of the row.
        auto* cell = new QWidget(rowWidget);
        cell->setFixedWidth(widths.value(i, 100));
        auto* inner = new QVBoxLayout(cell);
        inner->setContentsMargins(8, 0, 8, 0);
        inner->setSpacing(2);
        inner->addWidget(cells.at(i));
        inner->addStretch(1);
        // When one cell wraps onto several lines the row grows past `minHeight`, and the other
        // cells stay aligned with its first line.
        row->addWidget(cell, 0, Qt::AlignTop);
    }
    row->addStretch(1);
    return rowWidget;
}

TotalRow addTotalRow(QVBoxLayout* column, const QString& label, const QString& value, int labelWidth, int valueWidth,
                     std::optional<QRgb> bandColor) {
    QWidget* holder = bandColor ? new Band(QColor::fromRgba(*bandColor), 4) : new QWidget;
    holder->setFixedWidth(labelWidth + valueWidth);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);
    const QRgb labelColor = bandColor ? 0xFFFFFFFF : kGreyText;
    const QRgb valueColor = bandColor ? 0xFFFFFFFF : 0xFF111827;
    TotalRow texts{sheetText(label, 14, bandColor ? 700 : 400, labelColor),
                   sheetText(value, 14, 700, valueColor, Qt::AlignRight, 2)};
    texts.label->setObjectName(QStringLiteral("totalLabel"));
    texts.value->setObjectName(QStringLiteral("totalValue"));
    row->addWidget(texts.label, 1);
    // The 20 are the row's left and right margins of 10. With a label width of 150 and a value
    // width of 130 the holder is 280 wide, the value gets 110, and the label what is left after
    // margins and gap: 280 - 20 - 110 - 8 = 142.
    texts.value->setFixedWidth(valueWidth - 20);
    row->addWidget(texts.value);
    column->addWidget(holder, 0, Qt::AlignRight);
    return texts;
}

FloatingActions::FloatingActions(QList<InvoiceAction> actions, QRgb color, QWidget* page)
    : QWidget(page)
    , m_actions(std::move(actions))
    , m_color(color) {
    setObjectName(QStringLiteral("invoiceActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (const InvoiceAction& action : m_actions) {
        auto* button = new QPushButton(this);
        button->setObjectName(action.objectName);
        button->setCursor(Qt::PointingHandCursor);
        button->setToolTip(action.label);
        button->setFont(shell::kitFont(20, 500));
        // The height of 60 goes with the 30px radius in the style below, which rounds the ends
        // into half circles; change both together.
        button->setFixedHeight(60);
        const QColor base = QColor::fromRgba(color);
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                             " border-radius: 30px; padding: 0 24px; }"
                                             "QPushButton:hover { background: %2; }")
                                  .arg(base.name(), base.darker(115).name()));
        // The callback is copied into the connection, so the button does not depend on the list
        // element. An empty callback makes the press do nothing.
        const auto onPressed = action.onPressed;
        connect(button, &QPushButton::clicked, this, [onPressed] {
            if (onPressed)
                onPressed();
        });
        row->addWidget(button);
        m_buttons.append(button);
    }
    m_iconsOnly = true; // so that the first call below lays the labels out
    setIconsOnly(false);
}

// Returns the first button with that name, or null when there is none, so callers must check.
QPushButton* FloatingActions::button(const QString& objectName) const {
    for (QPushButton* b : m_buttons) {
        if (b->objectName() == objectName)
            return b;
    }
    return nullptr;
}

void FloatingActions::setIconsOnly(bool iconsOnly) {
    // Returns before place() when the mode is unchanged, so a resize within the same mode needs
    // its own call to place().
    if (iconsOnly == m_iconsOnly)
        return;
    m_iconsOnly = iconsOnly;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* button = m_buttons.at(i);
        // Buttons and actions share one index: the constructor appends one button per action, and
        // that order has to be kept.
        const InvoiceAction& action = m_actions.at(i);
        const auto icon = shell::KitIcon(iconsOnly ? action.iconAlone : action.icon);
        button->setIcon(shell::kitIcon(icon, Qt::white, 24));
        button->setIconSize(QSize(24, 24));
        button->setText(iconsOnly ? QString() : action.label);
        if (iconsOnly) {
            button->setFixedWidth(60);
        } else {
            // A fixed width sets both the minimum and the maximum, so both are released here;
            // otherwise the pill would stay 60 wide with its label cut.
            button->setMinimumWidth(0);
            button->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    place();
}

void FloatingActions::place() {
    QWidget* page = parentWidget();
    if (!page)
        return;
    // Switching between labels and icons changes the size, so it is settled before the position is
    // worked out from it. On a page of 1200 by 800, pills of 500 by 60 go to x 676 and y 716.
    adjustSize();
    const QSize size = sizeHint();
    move(page->width() - size.width() - 24, page->height() - size.height() - 24);
    resize(size);
    raise();
    if (m_roomColumn) {
        // The pills' height, their distance from the page's edge and a gap.
        const int room = size.height() + 24 + 24;
        QMargins margins = m_roomColumn->contentsMargins();
        // With pills 60 high the room is 108. The margin is set only when it differs, which spares
        // the page a new layout on each resize.
        if (margins.bottom() != room) {
            margins.setBottom(room);
            m_roomColumn->setContentsMargins(margins);
        }
    }
}

void FloatingActions::keepRoomIn(QVBoxLayout* column) {
    // The column is held by a QPointer, so place() skips it once it is destroyed. Its own bottom
    // margin is replaced by the room for the pills; the other three stay as they are.
    m_roomColumn = column;
    place();
}

ProfileGate::ProfileGate(QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_content(content) {
    m_stack = new QStackedLayout(this);
    m_loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(m_loading);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new shell::CardLoaderLottie(80, m_loading), 0, Qt::AlignCenter);
    // The hint's callback does the same as the retry button below: it invalidates the provider,
    // and the watch at the end of the constructor picks up what follows.
    loadingColumn->addWidget(new shell::SlowLoadHint([] { profileDetailsProvider().invalidate(); }, m_loading), 0,
                             Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_error = new QWidget(this);
    auto* errorColumn = new QVBoxLayout(m_error);
    auto* errorLabel = new QLabel(kOopsText, m_error);
    errorLabel->setObjectName(QStringLiteral("invoiceError"));
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setFont(shell::kitFont(16, 500));
    errorColumn->addWidget(errorLabel, 0, Qt::AlignCenter);
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    // The stack makes the content its child, so the gate owns the widget it was given.
    m_stack->addWidget(m_content);

    auto* retry = new QPushButton(QStringLiteral("Réessayer"), m_error);
    retry->setObjectName(QStringLiteral("invoiceRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [] { profileDetailsProvider().invalidate(); });
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);

    const auto onProfile = [this](const AsyncValue<PersonalInformationModel>& value) {
        // An invoice once shown stays shown: a later reload that fails (the
        // cloud out of reach) changes nothing of what it shows.
        if (value.latestValue() || (m_view == View::Content && !value.hasData()))
            show(View::Content);
        else if (value.hasError())
            show(View::Error);
        else
            show(View::Loading);
    };
    // The value that watch() returns goes through the same lambda, so the view is already right
    // when the constructor ends. This must stay last: the lambda uses the stack and its three
    // pages.
    onProfile(profileDetailsProvider().watch(this, onProfile));
}

QString ProfileGate::errorText() const {
    return m_view == View::Error ? kOopsText : QString();
}

// Hides QWidget::show() within this class, so a plain show() on a ProfileGate does not resolve to
// it. `m_view` is kept in step with the stack because the profile callback reads it to tell
// whether the content has been shown before.
void ProfileGate::show(View view) {
    m_view = view;
    m_stack->setCurrentWidget(view == View::Loading ? m_loading : view == View::Error ? m_error : m_content);
}

} // namespace tindrel::invoice
