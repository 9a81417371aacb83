#pragma once

// The receipt of one due collection. DueInvoice shows the wide receipt from
// a width of 1100 and below 750 (there in a view that scrolls both ways, with
// icon-only buttons), and TabDueInvoice, its tablet layout, in between. Both
// read the record and profile they are given; nothing is written.
//
// "Terminer" closes the receipt and the pages between it and `returnTo` (the
// screen that opened the due collection), never more: without `returnTo`, or
// when that page is no longer below the receipt, it closes the receipt only,
// and the window's last page is never closed.
//
//   pushPage(popup, new DueInvoice(due, profile, screenUnderPopup));   // after a collection
//   pushPage(this, new DueInvoice(due, profile));                      // from the cash journal

#include "model/party_models.h"
#include "model/shop_models.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QStackedLayout;

namespace tindrel {

namespace invoice {
class FloatingActions;
class ProfileGate;
class SheetText;
} // namespace invoice

// Closes pages of `page`'s navigator from the top down to the one just above
// `returnTo` when it lies below `page`, else `page` alone; never the last page.
void closeReceiptPages(QWidget* page, QWidget* returnTo);

// What one receipt layout shows, for checks.
struct ReceiptTexts {
    QStringList header;
    QString title;
    QList<QStringList> partyRows; // left, right (a lone line has one text)
    QStringList tableHead;
    QStringList tableRow;
    QList<QStringList> summary; // label, value
};

class TabDueInvoice : public QWidget {
    Q_OBJECT
public:
    TabDueInvoice(DueTransactionModel due, PersonalInformationModel profile, QWidget* parent = nullptr);

    ReceiptTexts texts() const;
    invoice::FloatingActions* actions() const { return m_actions; }
    invoice::ProfileGate* gate() const { return m_gate; }
    QWidget* card() const { return m_card; }

    void cancel();
    void openPreview();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DueTransactionModel m_due;
    PersonalInformationModel m_profile;
    invoice::ProfileGate* m_gate;
    invoice::FloatingActions* m_actions;
    QWidget* m_card;
    QList<invoice::SheetText*> m_header;
    invoice::SheetText* m_title;
    QList<QList<invoice::SheetText*>> m_party;
    QStringList m_tableHead;
    QList<invoice::SheetText*> m_tableRow;
    QList<QList<invoice::SheetText*>> m_summary;
};

class DueInvoice : public QWidget {
    Q_OBJECT
public:
    DueInvoice(DueTransactionModel due, PersonalInformationModel profile, QWidget* returnTo = nullptr,
               QWidget* parent = nullptr);

    enum class Layout { Wide, Tablet, Narrow };
    Layout currentLayout() const { return m_layout; }

    ReceiptTexts wideTexts() const;
    TabDueInvoice* tablet() const { return m_tablet; }
    // The wide layout's buttons (hidden while the tablet layout shows).
    invoice::FloatingActions* actions() const { return m_actions; }
    invoice::ProfileGate* gate() const { return m_gate; }

    void finish();
    void openPreview();
    void printTicket();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildWide();
    void applyLayout();

    DueTransactionModel m_due;
    PersonalInformationModel m_profile;
    QPointer<QWidget> m_returnTo;
    Layout m_layout = Layout::Wide;
    QStackedLayout* m_stack;
    QWidget* m_wide;
    QWidget* m_receipt = nullptr;
    TabDueInvoice* m_tablet;
    invoice::ProfileGate* m_gate;
    invoice::FloatingActions* m_actions;
    QList<invoice::SheetText*> m_header;
    invoice::SheetText* m_title = nullptr;
    QList<QList<invoice::SheetText*>> m_party;
    QStringList m_tableHead;
    QList<invoice::SheetText*> m_tableRow;
    QList<QList<invoice::SheetText*>> m_summary;
};

} // namespace tindrel
