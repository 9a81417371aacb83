#pragma once

// One stored sale as an invoice on screen, with "Terminer", "Imprimer la
// facture" (the A4 preview) and "Ticket" (the 80 mm ticket). It shows the
// record and profile it is given as they are; it reads and writes nothing.
//
//   pushPage(this, new SaleInvoice(sale, profile));                  // from a list: Terminer returns
//   pushPage(this, new SaleInvoice(sale, profile, {.isPosScreen = true, .refreshProfile = true}));

#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QList>
#include <QStringList>
#include <QWidget>

namespace tindrel {

namespace invoice {
class FloatingActions;
class ProfileGate;
class SheetText;
} // namespace invoice

struct SaleInvoiceOptions {
    // Opened by the point of sale right after a save: "Terminer" opens a fresh point of sale.
    bool isPosScreen = false;
    // "Terminer" reloads the shop profile (its invoice counter moved with the sale).
    bool refreshProfile = false;
};

class SaleInvoice : public QWidget {
    Q_OBJECT
public:
    using Options = SaleInvoiceOptions;

    SaleInvoice(SaleTransactionModel sale, PersonalInformationModel profile, Options options = {},
                QWidget* parent = nullptr);

    const SaleTransactionModel& sale() const { return m_sale; }
    // The lines' sum of unit price x quantity, in plain decimal form.
    QString getTotalAmount() const;

    // What the sheet shows, for checks: the party rows (left, right), the line
    // rows (product, serial text, quantity, unit price, line total) and the
    // totals (label, value).
    QString titleText() const;
    QList<QStringList> partyRows() const;
    QList<QStringList> lineRows() const;
    QList<QStringList> totalRows() const;
    QStringList headerTexts() const;

    invoice::FloatingActions* actions() const { return m_actions; }
    invoice::ProfileGate* gate() const { return m_gate; }

    void finish();
    void openPreview();
    void printTicket();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildSheet();

    SaleTransactionModel m_sale;
    PersonalInformationModel m_profile;
    Options m_options;
    invoice::ProfileGate* m_gate = nullptr;
    invoice::FloatingActions* m_actions = nullptr;
    invoice::SheetText* m_title = nullptr;
    QList<invoice::SheetText*> m_header;
    QList<QList<invoice::SheetText*>> m_party;
    QList<QList<invoice::SheetText*>> m_lines;
    QList<QList<invoice::SheetText*>> m_totals;
};

// The cell texts of one sale line: unit price as stored, line total in plain decimal form.
QString saleLineUnitPrice(const AddToCartModel& line);
double saleLineTotal(const AddToCartModel& line);
// "En série: [a, b]"; empty without serial numbers.
QString saleLineSerialText(const AddToCartModel& line);

} // namespace tindrel
