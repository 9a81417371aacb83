/*
 * Builds the styled widgets and rows of the cart screens, and fits their texts. The builders
 * return objects without a parent, so the caller must place them in a layout or delete them;
 * labels handed out through reference parameters belong to the returned piece once it is in a
 * widget. areaStack() adds its pages in the order of the Area enum, so a result of areaOf() can be
 * used as the page index, and partyArea() wraps a chooser row in such a stack. No builder switches
 * pages or fills in figures later: that is left to the screen.
 */
#include "screens/common/trade_kit.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "provider/provider.h"
#include "provider/providers.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/kit/slow_load_hint.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tindrel::trade {

using namespace shell;

// name() writes #RRGGBB, so the alpha byte is dropped: 0xFF16A34A becomes "#16a34a", and a half
// transparent colour would come out opaque.
QString css(QRgb rgb) {
    return QColor::fromRgba(rgb).name();
}

QString xofText(double amount) {
    return QStringLiteral("XOF ") + plainDecimalText(amount);
}

QLabel* label(const QString& text, int px, int weight, QRgb color) {
    auto* l = new QLabel(text);
    // Without this Qt guesses the format, and a name that holds markup would be drawn as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(kitFont(px, weight));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(color)));
    return l;
}

QPushButton* cardButton(const QString& text, QRgb textColor, KitIcon icon, QRgb iconColor) {
    auto* b = new QPushButton(text);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(kitIcon(icon, QColor::fromRgba(iconColor), 20));
    b->setIconSize({20, 20});
    b->setFont(kitFont(14, 700));
    b->setMinimumHeight(42);
    b->setStyleSheet(QStringLiteral("QPushButton{background:white;border:1px solid #E5E7EB;border-radius:10px;"
                                    "padding:6px 14px;color:%1;text-align:left;}"
                                    "QPushButton:hover{border-color:#94A3B8;}")
                         .arg(css(textColor)));
    return b;
}

QLabel* infoCard(const QString& text) {
    auto* l = label(text, 14, 700);
    l->setMinimumHeight(42);
    // Replaces the whole style sheet that label() set, so the text colour has to be given again
    // here.
    l->setStyleSheet(QStringLiteral("QLabel{background:white;border:1px solid #E5E7EB;border-radius:10px;"
                                    "padding:6px 14px;color:#0F172A;}"));
    return l;
}

QWidget* welcomeCard(QLabel*& text, qreal dpr) {
    auto* welcome = new QWidget;
    auto* h = new QHBoxLayout(welcome);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    auto* person = new QLabel;
    person->setPixmap(kitPixmap(KitIcon::People, QColor::fromRgba(kGreen), 22, dpr));
    h->addWidget(person);
    // Becomes a child of `welcome` through the layout, so the caller's pointer is valid only as
    // long as that widget.
    text = label(QStringLiteral("Bienvenue "), 15, 700, kDark);
    h->addWidget(text);
    return welcome;
}

QPushButton* actionButton(const QString& text, QRgb color) {
    auto* b = new QPushButton(text);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(kitFont(15, 700));
    b->setMinimumHeight(44);
    // %1 is the normal fill and %2 the hover fill; darker(115) divides the brightness by 1.15.
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:10px;"
                                    "padding:8px 14px;}QPushButton:hover{background:%2;}")
                         .arg(css(color), QColor::fromRgba(color).darker(115).name()));
    return b;
}

QPushButton* iconButton(KitIcon icon, QRgb color, const QString& tip) {
    auto* b = new QPushButton;
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(kitIcon(icon, Qt::white, 22));
    b->setIconSize({22, 22});
    b->setFixedSize(42, 42);
    b->setToolTip(tip);
    // The button has no text, so the tip also serves as its name for screen readers.
    b->setAccessibleName(tip);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;border:none;border-radius:10px;}"
                                    "QPushButton:hover{background:%2;}")
                         .arg(css(color), QColor::fromRgba(color).darker(115).name()));
    return b;
}

static QString fieldStyle() {
    return QStringLiteral("QLineEdit{background:white;border:1px solid #CBD5E1;border-radius:8px;padding:4px 8px;"
                          "color:#0F172A;}QLineEdit:focus{border:2px solid #2563EB;}");
}

QLineEdit* field(const QString& hint, Qt::Alignment align, int minWidth) {
    auto* f = new QLineEdit;
    f->setPlaceholderText(hint);
    f->setAlignment(align);
    f->setFont(kitFont(14, 500));
    f->setMinimumWidth(minWidth);
    f->setMinimumHeight(36);
    f->setStyleSheet(fieldStyle());
    return f;
}

QComboBox* chooser(const QString& hint) {
    auto* c = new QComboBox;
    c->setFocusPolicy(Qt::NoFocus);
    // Shown while no entry is current, that is while the index is -1.
    c->setPlaceholderText(hint);
    c->setFont(kitFont(14, 500));
    c->setMinimumHeight(42);
    // The width follows the minimum contents length instead of the longest entry, so one long name
    // cannot widen the row.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setStyleSheet(QStringLiteral("QComboBox{background:white;border:1px solid #CBD5E1;border-radius:10px;"
                                    "padding:4px 10px;color:#0F172A;}"));
    return c;
}

QHBoxLayout* totalsRow(QLabel*& lineCount, QLabel*& total) {
    // The layout has no widget yet. Its labels get a parent only when it is added to a layout that
    // sits on a widget.
    auto* sums = new QHBoxLayout;
    lineCount = label(QStringLiteral("Article total: 0"), 14, 700);
    lineCount->setObjectName(QStringLiteral("articleTotal"));
    sums->addWidget(lineCount);
    sums->addStretch(1);
    sums->addWidget(label(QStringLiteral("Total"), 15, 700));
    total = label(QString(), 16, 800, 0xFFFFFFFF);
    total->setObjectName(QStringLiteral("cartTotal"));
    total->setStyleSheet(
        QStringLiteral("QLabel{background:%1;color:white;border-radius:8px;padding:6px 12px;}").arg(css(kGreen)));
    sums->addWidget(total);
    return sums;
}

QStackedWidget* areaStack(QWidget* content, ProviderBase& provider, int loaderSide) {
    auto* stack = new QStackedWidget;
    auto* loading = new QWidget;
    auto* lc = new QVBoxLayout(loading);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->addStretch(1);
    lc->addWidget(new CardLoaderLottie(loaderSide), 0, Qt::AlignCenter);
    // The callback holds the provider by reference, so the provider must live at least as long as
    // this stack.
    lc->addWidget(new SlowLoadHint([&provider] { provider.invalidate(); }), 0, Qt::AlignHCenter);
    lc->addStretch(1);
    auto* error = new QWidget;
    auto* ec = new QVBoxLayout(error);
    ec->setContentsMargins(0, 0, 0, 0);
    ec->setSpacing(4);
    ec->addStretch(1);
    auto* oops = label(QStringLiteral("Oups, erreur"), 14, 600, kRed);
    oops->setAlignment(Qt::AlignCenter);
    ec->addWidget(oops, 0, Qt::AlignHCenter);
    auto* retry = new QPushButton(QStringLiteral("Réessayer"));
    retry->setObjectName(QStringLiteral("areaRetry"));
    retry->setFocusPolicy(Qt::NoFocus);
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFont(kitFont(13, 600));
    retry->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#2563EB;padding:2px 6px;}"
                                        "QPushButton:hover{text-decoration:underline;}"));
    // The provider is the context object, so the connection ends with it. The click only asks for
    // a new read; the page changes when the screen sets the index from the new value.
    QObject::connect(retry, &QPushButton::clicked, &provider, [&provider] { provider.invalidate(); });
    ec->addWidget(retry, 0, Qt::AlignHCenter);
    ec->addStretch(1);
    // The order must match the Area enum: loading 0, error 1, content 2. The first page added
    // becomes the current one, so the stack opens on the loader.
    stack->addWidget(loading);
    stack->addWidget(error);
    stack->addWidget(content);
    return stack;
}

QStackedWidget* partyArea(QComboBox* box, QPushButton* add, int minWidth) {
    auto* chooserRow = new QWidget;
    auto* h = new QHBoxLayout(chooserRow);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(box, 1);
    h->addWidget(add);
    // Loading, failure and retry follow the customer list. The loader side of 32 stays below the
    // 42 that chooser() sets as minimum height, where the default of 48 would not.
    QStackedWidget* area = areaStack(chooserRow, allCustomerProvider(), 32);
    area->setMinimumWidth(minWidth);
    return area;
}

QString twoLines(const QString& text, const QFont& font, int width) {
    // There is no width to break at, so the text comes back whole.
    if (width <= 0)
        return text;
    // Used for measuring only; nothing is drawn from it. Its default word wrap decides where the
    // first line ends.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
        // beginLayout() has to be closed on this path too.
        layout.endLayout();
        return text;
    }
    // The break is worked out here, so the length read below is valid only after this call.
    first.setLineWidth(width);
    const int secondStart = first.textStart() + first.textLength();
    layout.endLayout();
    // The first line took everything, so no line break is added.
    if (secondStart >= text.size())
        return text;
    // Everything after the break is cut as one line. With 30 characters and 12 on the first line,
    // this takes characters 12 to 29; trimming drops the space at the break, which would indent
    // the second line.
    const QString rest = QFontMetrics(font).elidedText(text.mid(secondStart).trimmed(), Qt::ElideRight, width);
    return text.left(secondStart).trimmed() + QLatin1Char('\n') + rest;
}

} // namespace tindrel::trade
