#pragma once

// The parts the on-screen invoices and the due receipt share: text that wraps
// anywhere (a long figure goes onto a second line instead of being cut), the
// shop header, the left/right rows, the coloured bands, the floating action
// pills and the frame that waits for the shop profile.

#include "model/shop_models.h"
#include "screens/invoice_preview/invoice_documents_hook.h"
#include "shell/kit/icons.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QStackedLayout;
class QVBoxLayout;

namespace tindrel::invoice {

inline constexpr QRgb kAccent = 0xFFDC2626;
inline constexpr QRgb kGreyText = 0xFF6B7280;
inline constexpr QRgb kRuleGrey = 0xFFE5E7EB;

inline const QString kOopsText = QStringLiteral("Oups, erreur");

// "Admin" when the stored seller name is missing, empty or the text "null".
QString sellerOrAdmin(const std::optional<QString>& sellerName);
// The date of a stored date-time text the French way ("16/12/2026"); a text that is no date
// gives its first ten characters, the whole text when shorter.
QString datePart(const std::optional<QString>& dateText);
// "XOF " before a figure text.
QString xof(const QString& figure);
void showTicketError();

// Plain text, wrapped at word boundaries or anywhere when a word is too long,
// at most `maxLines` lines (0: no limit) with an ellipsis ending the last one.
class SheetText : public QWidget {
    Q_OBJECT
public:
    SheetText(const QString& text, const QFont& font, const QColor& color, Qt::Alignment alignment = Qt::AlignLeft,
              int maxLines = 0, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const { return linesFor(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList linesFor(int width) const;

    QString m_text;
    QColor m_color;
    Qt::Alignment m_alignment;
    int m_maxLines;
    // The layouts ask for the same widths many times while a sheet is built:
    // the lines at the widths last laid out, kept until the font changes.
    mutable QList<std::pair<int, QStringList>> m_laidOut;
    mutable int m_naturalWidth = -1;
};

SheetText* sheetText(const QString& text, qreal pixels, int weight = 400, QRgb color = 0xFF111827,
                     Qt::Alignment alignment = Qt::AlignLeft, int maxLines = 0);

// A filled band (the table heads, the "total" rows) drawn behind its children.
class Band : public QWidget {
    Q_OBJECT
public:
    explicit Band(QColor color, double radius = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_radius;
};

// The shop header: name (bold 18), address and phone on the left, the shop
// picture in a `pictureSide` square with rounded corners on the right, left
// empty when the address is empty or the picture cannot be read.
QWidget* shopHeader(const PersonalInformationModel& profile, int pictureSide, QList<SheetText*>* texts = nullptr);

// One row with a text at the left and one at the right.
struct SideRow {
    SheetText* left;
    SheetText* right;
};
SideRow addSideRow(QVBoxLayout* column, const QString& left, const QString& right, qreal pixels = 14);

// The table head: a band of `color`, 30 high, the titles in white bold, one
// per column of the given widths (the last column right-aligned).
Band* tableHead(const QStringList& titles, const QList<int>& widths, QRgb color);
// One table row: the cells side by side in the columns' widths; a cell wraps
// instead of cutting its text. `minHeight` keeps short rows even.
QWidget* tableRow(const QList<QWidget*>& cells, const QList<int>& widths, int minHeight = 25);

// One row of a totals block: a grey label and a bold value right-aligned in a
// `valueWidth` cell of up to two lines; on a band of `bandColor` (white bold
// texts) when one is given.
struct TotalRow {
    SheetText* label;
    SheetText* value;
};
TotalRow addTotalRow(QVBoxLayout* column, const QString& label, const QString& value, int labelWidth, int valueWidth,
                     std::optional<QRgb> bandColor = std::nullopt);

// One action of the floating pills.
struct InvoiceAction {
    QString objectName;
    QString label;
    int icon;      // shell::KitIcon with the label
    int iconAlone; // shell::KitIcon on a narrow window
    std::function<void()> onPressed;
};

// The pills floating at the bottom right of an invoice page: icon and label
// on a window at least 750 wide, the icon alone on a narrower one.
class FloatingActions : public QWidget {
    Q_OBJECT
public:
    FloatingActions(QList<InvoiceAction> actions, QRgb color, QWidget* page);

    QPushButton* button(const QString& objectName) const;
    QList<QPushButton*> buttons() const { return m_buttons; }
    bool iconsOnly() const { return m_iconsOnly; }
    void setIconsOnly(bool iconsOnly);
    // Puts the pills at the bottom right of the page, above its other children,
    // and keeps that much room free at the end of the page's scrolled column.
    void place();
    // The scrolled column whose end must stay clear of the pills: scrolled to
    // its end, its last row ("Total à payer", "dû") shows above them.
    void keepRoomIn(QVBoxLayout* column);

private:
    QList<InvoiceAction> m_actions;
    QList<QPushButton*> m_buttons;
    QRgb m_color;
    bool m_iconsOnly = false;
    QPointer<QVBoxLayout> m_roomColumn;
};

// A pill's action on its page that does nothing once the page is gone.
template <typename Page> std::function<void()> onPage(Page* page, void (Page::*method)()) {
    QPointer<Page> self(page);
    return [self, method] {
        if (self)
            (self.data()->*method)();
    };
}

// The pills of an invoice page: "Terminer", the A4 print under `printLabel`, "Ticket".
template <typename Page>
FloatingActions* invoiceActions(Page* page, const QString& printLabel, void (Page::*finish)(), void (Page::*preview)(),
                                void (Page::*ticket)()) {
    return new FloatingActions(
        {
            {QStringLiteral("finishButton"), QStringLiteral("Terminer"), int(shell::KitIcon::Close),
             int(shell::KitIcon::Close), onPage(page, finish)},
            {QStringLiteral("printButton"), printLabel, int(shell::KitIcon::Print), int(shell::KitIcon::Print),
             onPage(page, preview)},
            {QStringLiteral("ticketButton"), QStringLiteral("Ticket"), int(shell::KitIcon::Print),
             int(shell::KitIcon::ReceiptLong), onPage(page, ticket)},
        },
        kAccent, page);
}

// The body of an invoice page: the loading animation while the shop profile
// loads, "Oups, erreur" (and "Réessayer") when it fails, `content` once it has
// a value, and from then on whatever a later reload gives. The content is
// built from the record's own profile; the watch only picks the view.
class ProfileGate : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Error, Content };

    ProfileGate(QWidget* content, QWidget* parent = nullptr);
    View view() const { return m_view; }
    QString errorText() const;

private:
    void show(View view);

    QStackedLayout* m_stack;
    QWidget* m_loading;
    QWidget* m_error;
    QWidget* m_content;
    View m_view = View::Loading;
};

// Prints a record's ticket; nothing set, or a failure that reaches here, gives a French
// error notice rather than a ticket silently lost. Arguments by value: the page may close.
template <typename Record>
QCoro::Task<> printTicket(InvoiceTicketPrinter<Record> printer, QPointer<QWidget> context, Record record,
                          PersonalInformationModel profile) {
    if (!printer) {
        showTicketError();
        co_return;
    }
    bool failed = false;
    try {
        co_await printer(context, std::move(record), std::move(profile));
    } catch (...) {
        failed = true;
    }
    if (failed)
        showTicketError();
}

} // namespace tindrel::invoice
