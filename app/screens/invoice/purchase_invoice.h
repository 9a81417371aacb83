#pragma once

// One stored purchase as an invoice on screen: PurchaseInvoice for a product
// purchase, PurchaseArticleInvoice for an article purchase, laid out alike,
// with "Terminer", "Imprimer la facture" (the A4 preview) and "Ticket". They
// show the record and profile they are given as they are; they read and write
// nothing.
//
//   pushPage(this, new PurchaseInvoice(purchase, profile));         // from a list: Terminer returns
//   pushPage(this, new PurchaseInvoice(purchase, profile, true));   // after a save: a fresh purchase screen

#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

namespace tindrel {

namespace invoice {
class FloatingActions;
class ProfileGate;
class SheetText;
} // namespace invoice

// What the two purchase invoices show, taken from either record.
struct PurchaseSheet {
    struct Line {
        QString name;
        QString quantity;  // as stored
        QString unitPrice; // as stored
    };
    QString invoiceNumber;
    QString supplierName;
    QString supplierPhone;
    QString supplierType;
    std::optional<QString> purchaseDate;
    std::optional<QString> sellerName;
    double discountAmount = 0;
    double totalAmount = 0;
    double dueAmount = 0;
    QList<Line> lines;

    static PurchaseSheet of(const PurchaseTransactionModel& purchase);
    static PurchaseSheet of(const PurchaseArticleTransactionModel& purchase);
};

// Line total: unit price x quantity, each read leniently (0 when it is no number).
double purchaseLineTotal(const PurchaseSheet::Line& line);

class PurchaseInvoicePage : public QWidget {
    Q_OBJECT
public:
    // The lines' sum of unit price x quantity, in plain decimal form.
    QString getTotalAmount() const;

    QString titleText() const;
    QStringList headerTexts() const;
    QList<QStringList> partyRows() const;
    // Name, quantity, unit price, line total.
    QList<QStringList> lineRows() const;
    QList<QStringList> totalRows() const;
    int pictureSide() const { return m_pictureSide; }

    invoice::FloatingActions* actions() const { return m_actions; }
    invoice::ProfileGate* gate() const { return m_gate; }
    bool isPurchaseScreen() const { return m_isPurchaseScreen; }

    void finish();
    void openPreview();
    void printTicket();

protected:
    struct Kind {
        int pictureSide;
        QString purchaseRoute; // the fresh purchase screen "Terminer" opens after a save
        std::function<QWidget*()> makePreview;
        std::function<void(QWidget* context)> printTicket;
    };
    PurchaseInvoicePage(PurchaseSheet sheet, const PersonalInformationModel& profile, bool isPurchaseScreen, Kind kind,
                        QWidget* parent);

    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSheet(const PersonalInformationModel& profile);

    PurchaseSheet m_sheet;
    bool m_isPurchaseScreen;
    int m_pictureSide;
    Kind m_kind;
    invoice::ProfileGate* m_gate = nullptr;
    invoice::FloatingActions* m_actions = nullptr;
    invoice::SheetText* m_title = nullptr;
    QList<invoice::SheetText*> m_header;
    QList<QList<invoice::SheetText*>> m_party;
    QList<QList<invoice::SheetText*>> m_lines;
    QList<QList<invoice::SheetText*>> m_totals;
};

class PurchaseInvoice : public PurchaseInvoicePage {
    Q_OBJECT
public:
    PurchaseInvoice(PurchaseTransactionModel purchase, PersonalInformationModel profile, bool isPurchaseScreen = false,
                    QWidget* parent = nullptr);
    const PurchaseTransactionModel& purchase() const { return m_purchase; }

private:
    PurchaseTransactionModel m_purchase;
};

class PurchaseArticleInvoice : public PurchaseInvoicePage {
    Q_OBJECT
public:
    PurchaseArticleInvoice(PurchaseArticleTransactionModel purchase, PersonalInformationModel profile,
                           bool isPurchaseScreen = false, QWidget* parent = nullptr);
    const PurchaseArticleTransactionModel& purchase() const { return m_purchase; }

private:
    PurchaseArticleTransactionModel m_purchase;
};

} // namespace tindrel
