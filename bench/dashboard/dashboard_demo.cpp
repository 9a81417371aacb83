// A month of one shop's activity on a private tindrel-cloud (sales paid, on
// credit and cancelled, purchases, article purchases, due collections,
// expenses, income, parties owing, products low or out of stock, the cash
// journal), then the dashboard (owner and sub-user), the loss and profit page,
// every tab of the report hub and the cash journal, opened through the route
// table as the sidebar opens them; saves a picture of each
// (bench/dashboard/screenshots.sh).
// Arguments: the output folder, then the window size ("1366x768").
#include "core/session.h"
#include "core/stock_settings.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "demo_support.h"
#include "model/finance_models.h"
#include "model/journal_models.h"
#include "model/party_models.h"
#include "model/trade_models.h"
#include "screens/auth/login_repo.h"
#include "screens/cash_journal/cash_journal.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/loss_profit/loss_profit_screen.h"
#include "screens/reports/report_hub.h"
#include "screens/user_role/user_role_service.h"
#include "shell/frame/my_app.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/period_selector.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDate>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Day `day` of this month (never after today) at the given time.
QString dayOfMonth(int day, int hour, int minute = 10) {
    // Days later than today fall back on today: on the 10th, day 12 gives the 10th. The given hour
    // is kept as it is.
    const QDate today = QDate::currentDate();
    const QDate date(today.year(), today.month(), std::min(day, today.day()));
    return storedDateText(QDateTime(date, QTime(hour, minute)));
}

// Used for the records of the current day. The time is not held back to the clock, so 17:20 can
// still lie ahead when the demo runs in the morning.
QString today(int hour, int minute) {
    return storedDateText(QDateTime(QDate::currentDate(), QTime(hour, minute)));
}

// The two prices are numbers because sale() calculates with them, while the stock is text that
// goes into the product as written.
struct Item {
    const char* code;
    const char* name;
    const char* category;
    const char* unit;
    double purchase;
    double sale;
    const char* stock;
};

// sale() picks from this table by position, so adding, removing or moving a row changes the lines
// and totals of the sales. The stocks run from plentiful to zero and below, around the threshold
// of 5 that main sets.
const Item kItems[] = {
    {"riz5", "Riz parfumé 5 kg", "Épicerie", "sac", 3800, 4500, "42"},
    {"huile1", "Huile d'arachide 1 L", "Épicerie", "bouteille", 1350, 1600, "3"},
    {"savon", "Savon noir", "Hygiène", "pièce", 250, 400, "0"},
    {"sucre", "Sucre en morceaux 1 kg", "Épicerie", "boîte", 700, 900, "2"},
    {"lait", "Lait concentré sucré", "Épicerie", "boîte", 450, 600, "58"},
    {"cafe", "Café moulu 250 g", "Épicerie", "paquet", 1900, 2500, "-1"},
    {"eau", "Eau minérale 1,5 L", "Boissons", "bouteille", 300, 450, "120"},
    {"tomate", "Concentré de tomate 400 g", "Épicerie", "boîte", 550, 750, "5"},
    {"lessive", "Lessive en poudre 1 kg", "Hygiène", "paquet", 1250, 1700, "17"},
    {"bougie", "Bougies (paquet de 6)", "Maison", "null", 600, 900, "0"},
    {"pile", "Piles AA alcalines x4", "Maison", "paquet", 1500, 2200, "24"},
    {"the", "Thé vert de Chine 100 g", "Boissons", "paquet", 800, 1200, "4"},
};

// Entries are keyed by product code, so a repeated code would replace the earlier product. Prices
// turn into text on the way: 3800 becomes "3800".
Json products() {
    Json all = Json::object();
    for (const Item& it : kItems) {
        ProductModel p;
        p.productCode = QString::fromUtf8(it.code);
        p.productName = QString::fromUtf8(it.name);
        p.productCategory = QString::fromUtf8(it.category);
        p.productUnit = QString::fromUtf8(it.unit);
        p.productPurchasePrice = QString::number(it.purchase);
        p.productSalePrice = QString::number(it.sale);
        p.productStock = QString::fromUtf8(it.stock);
        all[it.code] = p.toJson();
    }
    return all;
}

struct Party {
    const char* name;
    const char* phone;
    const char* type;
    const char* due;
};

// sale(), purchase() and collection() repeat these names as literals, so a changed spelling has to
// be changed there too. One due is written with spaces, "1 250 000", and reaches the customer
// record in that form.
const Party kParties[] = {
    {"Awa Koné", "0707112233", "Détaillant", "185000"},
    {"Koffi Yao", "0505223344", "Grossiste", "1 250 000"},
    {"Bintou Traoré", "0101334455", "Détaillant", "42500"},
    {"Moussa Diallo", "0707445566", "Revendeur", "9750"},
    {"Fatou Camara", "0505556677", "Détaillant", "0"},
    {"Alimentation Générale du Plateau et de Cocody", "0101667788", "Grossiste", "312400"},
    {"Entrepôt Sodeci", "0707778899", "Fournisseur", "450000"},
    {"Grands Moulins d'Abidjan", "0505889900", "Fournisseur", "0"},
};

// Keys follow the position in the table, c0 to c7.
Json parties() {
    Json all = Json::object();
    int i = 0;
    for (const Party& pt : kParties) {
        CustomerModel c;
        c.customerName = QString::fromUtf8(pt.name);
        c.phoneNumber = QString::fromUtf8(pt.phone);
        c.type = QString::fromUtf8(pt.type);
        c.dueAmount = QString::fromUtf8(pt.due);
        all[QStringLiteral("c%1").arg(i++).toStdString()] = c.toJson();
    }
    return all;
}

// Sale i of the month: one to three lines, paid, on credit or part paid, a
// few cancelled, one pending, two at a loss.
SaleTransactionModel sale(int i, const QString& date) {
    // Apart from the date, everything in a sale follows from i, mostly through remainders, so the
    // same index gives the same sale on each run. An empty name stands for a sale without a named
    // customer.
    static const char* customers[] = {"Awa Koné",      "", "Koffi Yao",
                                      "Bintou Traoré", "", "Moussa Diallo",
                                      "Fatou Camara",  "", "Alimentation Générale du Plateau et de Cocody"};
    static const char* sellers[] = {"Admin", "Issa", "Mariam"};
    SaleTransactionModel s;
    s.invoiceNumber = QString::number(1001 + i);
    s.purchaseDate = date;
    s.customerName = QString::fromUtf8(customers[i % 9]);
    // The number comes from the sale's index and not from the customer: i = 2 gives 0710015838. A
    // sale without a name has no phone either.
    s.customerPhone = s.customerName->isEmpty() ? QString() : QStringLiteral("07%1").arg(10000000 + i * 7919);
    s.customerType = QString::fromUtf8("Détaillant");
    s.sellerName = QString::fromUtf8(sellers[i % 3]);
    s.paymentType = i % 4 == 1 ? QStringLiteral("Mobile Money") : QString::fromUtf8("Espèces");
    QList<AddToCartModel> lines;
    double total = 0;
    double profit = 0;
    const int count = int(std::size(kItems));
    for (int l = 0; l <= i % 3; ++l) {
        // Steps of 3 through 12 items, with three lines at most, never take the same item twice in
        // one sale. For i = 8 the positions are 40, 43 and 46 modulo 12, so 4, 7 and 10.
        const Item& it = kItems[(i * 5 + l * 3) % count];
        AddToCartModel line;
        line.productName = QString::fromUtf8(it.name);
        line.productId = Json(it.code);
        // One to six pieces, and 20 more when i is a multiple of 7: the first line of sale 7 has 1
        // + 1 + 20 = 22.
        line.quantity = 1 + (i + l) % 6 + (i % 7 == 0 ? 20 : 0);
        const bool atLoss = i == 8 || i == 27;
        // A loss sale charges 150 less than the purchase price for each piece. Sale 8 has 3, 4 and
        // 5 pieces on its lines, so its profit is -1800. The cheapest purchase price is 250, which
        // keeps the price above zero.
        const double price = atLoss ? it.purchase - 150 : it.sale;
        // Holds the price of one piece as text, not price times quantity; the multiplication is
        // done in the totals below.
        line.subTotal = Json(QString::number(price).toStdString());
        line.productPurchasePrice = Json(it.purchase);
        total += price * double(line.quantity);
        profit += (price - it.purchase) * double(line.quantity);
        lines << line;
    }
    s.productList = lines;
    s.totalAmount = total;
    s.vat = 0.0;
    s.discountAmount = 0.0;
    // Remainder 2 leaves the whole total owing, remainder 4 a rounded third, and the others
    // nothing. Sale 4 comes to 8500 + 7200 = 15700, so 5233 is owed and 10467 received.
    const double due = i % 5 == 2 ? total : (i % 5 == 4 ? std::round(total / 3) : 0);
    s.dueAmount = due;
    s.amountReceipt = total - due;
    s.returnAmount = 0;
    s.lossProfit = profit;
    // Sales 6, 11 and 19 are still stored with the others, but seedMonth makes no cash movement
    // for them.
    s.pending = i == 11;
    s.isCanceled = i == 6 || i == 19;
    s.isPaid = due <= 0;
    return s;
}

// Totals grow by 47500 with each index. Purchase 1 comes to 132500 with 40000 owing, so 92500 was
// paid; purchase 4 is the cancelled one, which seedMonth keeps out of the journal.
PurchaseTransactionModel purchase(int i, const QString& date) {
    static const char* suppliers[] = {"Entrepôt Sodeci", "Grands Moulins d'Abidjan"};
    PurchaseTransactionModel p(QString::fromUtf8(suppliers[i % 2]), QStringLiteral("0707778899"),
                               QStringLiteral("Fournisseur"), 0.0, QStringLiteral("A%1").arg(301 + i), date);
    const double total = 85000 + 47500.0 * i;
    const double due = i % 3 == 1 ? 40000 : 0;
    p.totalAmount = total;
    p.amountReceipt = total - due;
    p.dueAmount = due;
    p.returnAmount = 0;
    p.isPaid = due <= 0;
    p.isCanceled = i == 4;
    p.paymentType = i % 2 ? QStringLiteral("Virement bancaire") : QString::fromUtf8("Espèces");
    return p;
}

// Index 1 is the one with a debt: 20750 in total, 5000 owing, 15750 paid. The invoice number given
// here is replaced by seedMonth.
PurchaseArticleTransactionModel articlePurchase(int i, const QString& date) {
    PurchaseArticleTransactionModel a(QStringLiteral("Papeterie du Centre"), QStringLiteral("0101020304"),
                                      QStringLiteral("Fournisseur"), 0.0, QStringLiteral("%1").arg(51 + i), date);
    const double total = 12500 + 8250.0 * i;
    const double due = i == 1 ? 5000 : 0;
    a.totalAmount = total;
    a.amountReceipt = total - due;
    a.dueAmount = due;
    a.returnAmount = 0;
    a.isPaid = due <= 0;
    a.paymentType = QString::fromUtf8("Espèces");
    return a;
}

// The four arrays go together by position and i is not checked, so it must be 0 to 3. Index 0 had
// 235000 owing and pays 50000, leaving 185000, the due that kParties gives for the same name;
// index 3 pays all and counts as paid.
DueTransactionModel collection(int i, const QString& date) {
    static const char* names[] = {"Awa Koné", "Koffi Yao", "Entrepôt Sodeci", "Bintou Traoré"};
    static const char* types[] = {"Détaillant", "Grossiste", "Fournisseur", "Détaillant"};
    static const double before[] = {235000, 1450000, 490000, 42500};
    static const double paid[] = {50000, 200000, 40000, 42500};
    DueTransactionModel d;
    d.customerName = QString::fromUtf8(names[i]);
    d.customerPhone = QStringLiteral("0707112233");
    d.customerType = QString::fromUtf8(types[i]);
    d.invoiceNumber = QStringLiteral("%1").arg(71 + i);
    d.purchaseDate = date;
    d.totalDue = before[i];
    d.payDueAmount = paid[i];
    d.amountReceipt = paid[i];
    d.dueAmountAfterPay = before[i] - paid[i];
    d.isPaid = d.dueAmountAfterPay <= 0;
    d.paymentType = QString::fromUtf8("Espèces");
    d.sellerName = QStringLiteral("Admin");
    return d;
}

// Gathers one JSON object for each node, plus the cash movements behind the journal. balance
// starts as the opening balance, which main writes again as a literal in shopOpeningBalance, so
// the two must change together; after writeJournal() it is the closing balance.
struct Seeded {
    Json sales = Json::object();
    Json purchases = Json::object();
    Json articles = Json::object();
    Json dues = Json::object();
    Json expenses = Json::object();
    Json income = Json::object();
    Json journal = Json::object();
    double balance = 1500000;
    QList<DailyTransactionModel> moves;

    // total is the amount of the document, while in and out are the cash that really moved, so a
    // sale wholly on credit gets an entry that leaves the balance as it was. source attaches the
    // originating record before the entry is copied into the list.
    void move(const QString& name, const QString& date, const char* type, double total, double in, double out,
              const std::function<void(DailyTransactionModel&)>& source) {
        DailyTransactionModel e;
        e.name = name;
        e.date = date;
        e.type = QString::fromUtf8(type);
        e.total = total;
        e.paymentIn = in;
        e.paymentOut = out;
        source(e);
        moves << e;
    }

    // The journal in time order, each entry with the cash balance after it.
    void writeJournal() {
        // Moves are added by kind, with expenses and income after the daily loop, so they must be
        // sorted before a running balance means anything. The sort is stable: entries with equal
        // dates stay in the order they were added.
        std::stable_sort(
            moves.begin(), moves.end(),
            [](const DailyTransactionModel& a, const DailyTransactionModel& b) { return a.date < b.date; });
        int n = 0;
        for (DailyTransactionModel& e : moves) {
            // The balance is updated first and then stored, so it includes the entry itself:
            // 1500000 less a rent of 150000 is recorded as 1350000.
            balance += e.paymentIn - e.paymentOut;
            e.remainingBalance = balance;
            // Padded to four digits, so that the keys sort as text in the same order as the
            // entries, j0002 before j0010.
            journal[QStringLiteral("j%1").arg(n++, 4, 10, QLatin1Char('0')).toStdString()] = e.toJson();
        }
    }
};

// The month in date order, so that the journal's running balance follows it.
Seeded seedMonth() {
    Seeded s;
    // The number of days up to and including today, so the loop never goes past it. On the 1st it
    // runs once, and that single day gets a sale, a purchase, an article purchase and a
    // collection.
    const int days = QDate::currentDate().day();
    // The previous month, for the cards' change against it.
    const QDate previous = QDate::currentDate().addMonths(-1);
    // Days 1 to 12 exist in any month. Indexes 40 to 51 avoid the loss, pending and cancelled
    // cases of sale(), and no cash movement is made, so the journal covers the current month
    // alone.
    for (int i = 0; i < 12; ++i) {
        SaleTransactionModel old =
            sale(40 + i, storedDateText(QDateTime(QDate(previous.year(), previous.month(), 1 + i), QTime(11, 0))));
        old.isCanceled = false;
        // sale() would number these 1041 to 1052, which the current month reaches too once it has
        // more than 40 sales.
        old.invoiceNumber = QString::number(901 + i);
        s.sales[QStringLiteral("p%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()] = old.toJson();
    }
    int saleIndex = 0;
    for (int day = 1; day <= days; ++day) {
        // Today gets six sales, other days one to three: day 5 gets 1 + 2 = 3.
        const int perDay = day == days ? 6 : 1 + day % 3;
        for (int k = 0; k < perDay; ++k) {
            const QString date = day == days ? today(8 + k, 5 + 7 * k) : dayOfMonth(day, 9 + 3 * k, 12 + k);
            SaleTransactionModel one = sale(saleIndex, date);
            s.sales[QStringLiteral("s%1").arg(saleIndex, 3, 10, QLatin1Char('0')).toStdString()] = one.toJson();
            // Cancelled and pending sales stay in the sales node but move no cash. A flag that was
            // not set counts as false.
            if (!one.isCanceled.value_or(false) && !one.pending.value_or(false))
                s.move(one.customerName->isEmpty() ? QStringLiteral("Client comptoir") : *one.customerName, date,
                       "Vente", *one.totalAmount, *one.amountReceipt, 0,
                       [&](DailyTransactionModel& e) { e.saleTransactionModel = one; });
            // Runs on from day to day, so the patterns in sale() spread over the month and each
            // key is used once.
            ++saleIndex;
        }
        // Days 1, 5, 9 and so on, and today in any case. The index is the day divided by 4, and
        // only 0 to 4 are used: day 17 gives purchase 4, day 21 would give 5 and adds nothing.
        if (day % 4 == 1 || day == days) {
            const int i = day / 4;
            const QString date = day == days ? today(15, 30) : dayOfMonth(day, 16);
            if (i < 5) {
                PurchaseTransactionModel p = purchase(i, date);
                s.purchases[QStringLiteral("b%1").arg(i).toStdString()] = p.toJson();
                if (!p.isCanceled.value_or(false))
                    s.move(*p.customerName, date, "Achat", *p.totalAmount, 0, *p.amountReceipt,
                           [&](DailyTransactionModel& e) { e.purchaseTransactionModel = p; });
            }
        }
        // Days 2, 8, 14 and 20 give indexes 0 to 3; from day 24 the index is 4 or more and nothing
        // is added.
        if (day % 6 == 2 || day == days) {
            const int i = day / 6;
            const QString date = day == days ? today(16, 45) : dayOfMonth(day, 14);
            if (i < 4) {
                PurchaseArticleTransactionModel a = articlePurchase(i, date);
                // Number and key both come from the day, because today can share its index with an
                // earlier day. On the 9th, days 8 and 9 both have index 1 but become a08 with 58
                // and a09 with 59.
                a.invoiceNumber = QString::number(50 + day);
                s.articles[QStringLiteral("a%1").arg(day, 2, 10, QLatin1Char('0')).toStdString()] = a.toJson();
                s.move(*a.customerName, date, "Article", *a.totalAmount, 0, *a.amountReceipt,
                       [&](DailyTransactionModel& e) { e.purchaseArticleTransactionModel = a; });
            }
        }
        if (day % 5 == 3 || day == days) {
            // Capped at the last entry that collection() has: days 23 and 28 would give 4 and 5,
            // and both use 3.
            const int i = std::min(3, day / 5);
            const QString date = day == days ? today(17, 20) : dayOfMonth(day, 17);
            DueTransactionModel d = collection(i, date);
            s.dues[QStringLiteral("d%1").arg(day).toStdString()] = d.toJson();
            // Decides which way the money goes: a payment to a supplier leaves the till, while a
            // customer's payment comes in.
            const bool supplier = d.customerType == QStringLiteral("Fournisseur");
            s.move(d.customerName, date, supplier ? "Paiement dû" : "Encaissement", d.totalDue,
                   supplier ? 0 : d.payDueAmount, supplier ? d.payDueAmount : 0,
                   [&](DailyTransactionModel& e) { e.dueTransactionModel = d; });
        }
    }
    struct Entry {
        int day;
        const char* label;
        const char* category;
        const char* amount;
    };
    const Entry expenses[] = {{1, "Loyer du magasin", "Loyer", "150000"},
                              {3, "Facture CIE", "Électricité", "23500"},
                              {8, "Transport marchandises", "Transport", "12000"},
                              {12, "Salaire vendeuse", "Salaires", "1250000"},
                              {days, "Déjeuner équipe", "Déjeuner", "8500"}};
    int n = 0;
    for (const Entry& x : expenses) {
        ExpenseModel e;
        // An entry dated today takes the 12:30 slot. One whose day has not come yet is pulled back
        // to today at 10:10 by dayOfMonth: on the 5th, the salary of day 12 lands there.
        e.expenseDate = x.day == days ? today(12, 30) : dayOfMonth(x.day, 10);
        e.category = QString::fromUtf8(x.category);
        e.amount = QString::fromUtf8(x.amount);
        e.expanseFor = QString::fromUtf8(x.label);
        e.paymentType = QString::fromUtf8("Espèces");
        s.expenses[QStringLiteral("e%1").arg(n++).toStdString()] = e.toJson();
        // An expense is paid at once, so the total and the cash going out are the same amount.
        s.move(e.expanseFor, e.expenseDate, "Dépense", e.amount.toDouble(), 0, e.amount.toDouble(),
               [&](DailyTransactionModel& m) { m.expenseModel = e; });
    }
    const Entry incomes[] = {{2, "Location de la vitrine", "Location", "35000"},
                             {days, "Réparation téléphone", "Services", "7500"}};
    // Numbering starts again, which is fine because income has a node and a key prefix of its own.
    n = 0;
    for (const Entry& x : incomes) {
        IncomeModel i;
        i.incomeDate = x.day == days ? today(13, 10) : dayOfMonth(x.day, 11);
        i.category = QString::fromUtf8(x.category);
        i.amount = QString::fromUtf8(x.amount);
        i.incomeFor = QString::fromUtf8(x.label);
        i.paymentType = QString::fromUtf8("Espèces");
        s.income[QStringLiteral("i%1").arg(n++).toStdString()] = i.toJson();
        s.move(i.incomeFor, i.incomeDate, "Revenu", i.amount.toDouble(), i.amount.toDouble(), 0,
               [&](DailyTransactionModel& m) { m.incomeModel = i; });
    }
    // Has to follow the last move(), and to run once: it adds every movement to balance, so a
    // second call would count them all twice.
    s.writeJournal();
    return s;
}

// The current page may be the screen itself, a sign-in gate around it, or a widget that holds it
// somewhere below. Gives null when there is no page or the screen is of another type, so callers
// test the result.
template <class T> T* screenOf(QWidget* page) {
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return page ? page->findChild<T*>() : nullptr;
}

// The window and the app shown in it, plus the helpers that open pages and save pictures. The
// window is the app's Qt parent and deletes it. The suffix puts the size in each file name, as in
// loss_profit_1366x768.png.
struct Demo {
    QString out;
    QString suffix;
    QWidget window;
    MyApp* app = nullptr;

    Demo(const QString& folder, QSize size)
        : out(folder)
        , suffix(QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height())) {
        window.resize(size);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        app = new MyApp(&window);
        layout->addWidget(app);
        // Page changes take place without a transition, which could otherwise show in a picture.
        app->navigator()->setAnimated(false);
        window.show();
    }

    // Replaces the whole stack of pages and disposes of the old ones, so a screen pointer from an
    // earlier open() must not be used after this call. The short wait lets events run before the
    // screen is looked up.
    template <class T> T* open(const char* route) {
        AppOverlay::dismiss();
        app->navigator()->replaceAll(QString::fromLatin1(route));
        app->navigator()->disposeRemovedPages();
        QTest::qWait(200);
        return screenOf<T>(app->navigator()->currentPage());
    }

    // Saves the whole window, with the frame around the page. The wait keeps the event loop
    // running, so animations and loads go on during it.
    void shoot(const QString& name, int waitMs = 1500) {
        QTest::qWait(waitMs); // entrances, counting figures and loads
        window.grab().save(out + QLatin1Char('/') + name + suffix);
    }

    // The page's main vertical scroll area moved to its end.
    void scrollToEnd() {
        // A page can contain several scroll areas; the tallest visible one is taken as the main
        // one. Without any, nothing moves.
        QScrollArea* biggest = nullptr;
        for (QScrollArea* area : app->navigator()->currentPage()->findChildren<QScrollArea*>()) {
            if (area->isVisible() && (!biggest || area->height() > biggest->height()))
                biggest = area;
        }
        if (biggest)
            biggest->verticalScrollBar()->setValue(biggest->verticalScrollBar()->maximum());
    }
};

// Fills the shared login provider and runs its sign-in, waiting for the answer. The QPointer turns
// null if the widget is deleted in the meantime.
bool signIn(const QString& email, const QString& password, QWidget* context) {
    LogInRepo& repo = logInProvider();
    repo.email = email;
    repo.password = password;
    return awaitTask(repo.signIn(QPointer<QWidget>(context)));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);
    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = bench::openDemoShop(harness);
    const Seeded month = seedMonth();
    // Writes a value to a node under the owner's uid, with the owner's token.
    const auto put = [&](const char* node, const Json& value) {
        harness.cloud().put(
            harness.cloud().dbUrl(owner.uid + QLatin1Char('/') + QString::fromUtf8(node), owner.idToken),
            dumpJson(value));
    };
    // All the data is written before the app is created, so its first load finds the whole month.
    put("Products", products());
    put("Customers", parties());
    put("Sales Transition", month.sales);
    put("Purchase Transition", month.purchases);
    put("Purchase Article Transition", month.articles);
    put("Due Transaction", month.dues);
    put("Expense", month.expenses);
    put("Income", month.income);
    put("Daily Transaction", month.journal);
    // The closing balance comes from the journal just built. It is written with two decimals,
    // because arg() by default would shorten 1500000 to 1.5e+06.
    harness.cloud().put(
        harness.cloud().dbUrl(owner.uid + QStringLiteral("/Personal Information"), owner.idToken),
        QStringLiteral("{\"companyName\":\"Boutique Awa\",\"phoneNumber\":\"0700000000\",\"countryName\":\"Abidjan\","
                       "\"businessCategory\":\"Boutiques\",\"shopOpeningBalance\":1500000,\"remainingShopBalance\":%1}")
            .arg(month.balance, 0, 'f', 2)
            .toUtf8());
    awaitTask(StockSettings::setLowStockThreshold(5));

    QSize size(1366, 768);
    // The size is used when the text splits into exactly two parts at the x; otherwise the default
    // stays.
    if (argc > 2) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // Serves both sign-ins, so it lives outside them until the end of main.
    QWidget context;
    // The owner signs in through the app, as the sub-user does below.
    harness.signOut();
    // A failed sign-in gives a warning and the run goes on, so the pictures then show whatever the
    // app opens without it.
    if (!signIn(owner.email, QStringLiteral("secret123"), &context))
        qWarning("the owner could not sign in");

    // Built after the sign-in, so the app starts with the owner's session.
    Demo demo(out, size);
    {
        // The wait ends once four cards and the debtors panel are there, or after 20 seconds. Its
        // result is dropped, so the picture is taken in either case.
        auto* home = demo.open<MtHomeScreen>("/dashBoard");
        (void)QTest::qWaitFor([&] { return home && home->kpiCards().size() == 4 && home->topDebtors(); }, 20000);
        demo.shoot(QStringLiteral("dashboard_owner"), 2500);
        demo.scrollToEnd();
        demo.shoot(QStringLiteral("dashboard_owner_bottom"), 600);
    }
    {
        auto* lp = demo.open<LossProfitScreen>("/Loss_Profit");
        (void)QTest::qWaitFor([&] { return lp && lp->loaded(); }, 20000);
        demo.shoot(QStringLiteral("loss_profit"), 2000);
    }
    {
        auto* hub = demo.open<SaleReports>("/reports");
        // These texts choose the tab, and names gives the file name at the same position, so the
        // two lists must keep the same order and length.
        const QStringList tabs{QStringLiteral("Ventes"),
                               QStringLiteral("Achats"),
                               QStringLiteral("Dus"),
                               QStringLiteral("Stock actuel"),
                               QString::fromUtf8("Achats d'articles"),
                               QStringLiteral("Transactions quotidiennes")};
        const QStringList names{"ventes", "achats", "encaissements", "stock", "achats_articles", "journal"};
        for (int i = 0; hub && i < tabs.size(); ++i) {
            hub->select(tabs[i]);
            demo.shoot(QStringLiteral("reports_") + names[i], 2000);
        }
    }
    {
        auto* page = demo.open<DailyTransactionScreen>("/Daily_Traction");
        (void)QTest::qWaitFor([&] { return page && page->view()->loaded(); }, 20000);
        demo.shoot(QStringLiteral("cash_journal_today"), 1500);
        // The period can be changed only if the screen was found; the first picture is taken
        // regardless.
        if (page) {
            page->view()->setPeriod(DatePeriod::of(PeriodPreset::month));
            demo.shoot(QStringLiteral("cash_journal_month"), 2000);
        }
    }

    // A sub-user who sells: the greeting, the stock card and the alerts.
    UserRoleModel role;
    // Only the sale permission is switched on here; the others keep the model's defaults.
    role.salePermission = true;
    role.userTitle = QStringLiteral("Vendeuse");
    role.userRoleName = role.userTitle;
    // The width is part of the address, so runs at two widths ask for two different accounts.
    const QString email = QStringLiteral("vendeuse.%1@tindrel.test").arg(size.width());
    // Done while the owner is still signed in, ahead of the sign-out below.
    const RoleChange made = awaitTask(createSubUser(email, QStringLiteral("motdepasse"), role));
    if (!made.ok())
        qWarning("no sub-user: %s", qPrintable(roleChangeText(made)));
    harness.signOut();
    // Signing in is not enough: the session must also be marked as a sub-user's, or the page below
    // would not be the one meant.
    if (!signIn(email, QStringLiteral("motdepasse"), &context) || !session().isSubUser)
        qWarning("the sub-user could not sign in");
    {
        // This sub-user gets a single card, so waiting for four as above would last the full 20
        // seconds.
        auto* home = demo.open<MtHomeScreen>("/dashBoard");
        (void)QTest::qWaitFor([&] { return home && home->kpiCards().size() == 1 && home->stockAlerts(); }, 20000);
        demo.shoot(QStringLiteral("dashboard_sub_user"), 2000);
    }
    return 0;
}
