// One till for the two-till run: a separate app process that signs in with the
// e-mail and password it is given, reads the catalogue, says "ready" on stdout
// and waits for a line on stdin (so the tills of a run start selling together),
// then makes its sales one after the other through
// the app's own sale save (as the payment page does, a press again after a
// failure under the same key), waits until the cash journal has written every
// movement, then prints what it stored as one line of JSON on stdout.
//
//   two_till_driver --email E --password P --database URL --auth URL
//                   --storage URL --accounts URL --products CODE,CODE,...
//                   --customer PHONE [--sales N] [--offset K] [--timeout-ms T]
//
// Exit status: 0 when every sale is stored with all its steps and no movement
// is left unwritten, 1 when a sale could not be finished (the summary says
// which and why), 2 when the till could not start or sign in.

#include "await_task.h"
#include "core/auth/cloud_auth.h"
#include "core/cloud_options.h"
#include "core/http/cloud_request.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "core/util/dates.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "register_host_plugins.h"
#include "repository/exact_writes.h"
#include "screens/auth/login_repo.h"
#include "services/cash_journal.h"
#include "services/sale_service.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <cstdio>
#include <map>
#include <memory>
#include <tindrel/channels/pipe.h>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// A press again after a failure, as the seller would: the page keeps the key.
constexpr int kMostPresses = 25;
// Rounds of "try the kept movements again" before the till gives up on them.
constexpr int kMostJournalRounds = 40;

// The platform services on a channel pipe, as the host program registers them.
class Host : public host::PluginRegistry {
public:
    Host() { host::registerHostPlugins(this); }
    channels::BinaryMessenger* appEnd() { return m_pipe.appEnd(); }

    host::PluginRegistrar* registrarForPlugin(const QString& key) override {
        auto& slot = m_registrars[key];
        slot = std::make_unique<Registrar>(this);
        return slot.get();
    }

private:
    class Registrar : public host::PluginRegistrar {
    public:
        explicit Registrar(Host* host)
            : m_host(host) {}
        channels::BinaryMessenger* messenger() override { return m_host->m_pipe.hostEnd(); }
        QMainWindow* window() override { return &m_host->m_window; }
        QObject* owner() override { return &m_owner; }

    private:
        Host* m_host;
        QObject m_owner;
    };

    channels::ChannelPipe m_pipe;
    QMainWindow m_window;
    std::map<QString, std::unique_ptr<Registrar>> m_registrars;
};

void printLine(const QJsonObject& o) {
    std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int fail(const QString& why) {
    printLine({{"error", why}});
    return 2;
}

// What the till stored, summed as the test compares it with the cloud.
struct Summary {
    QJsonArray invoices;
    double total = 0;
    double moneyIn = 0;
    QMap<QString, qint64> sold; // product code -> quantity
    QMap<QString, double> due;  // customer phone -> credit given
    int credit = 0;             // sales with a part on credit
    int presses = 0;            // every press, the first ones included
    QString failure;            // why the run stopped, empty when it did not
    int saved = 0;

    QJsonObject json(const QString& who, int pending) const {
        QJsonObject soldJson;
        for (auto it = sold.begin(); it != sold.end(); ++it)
            soldJson.insert(it.key(), it.value());
        QJsonObject dueJson;
        for (auto it = due.begin(); it != due.end(); ++it)
            dueJson.insert(it.key(), it.value());
        return {{"till", who},        {"saved", saved},     {"invoices", invoices}, {"total", total},
                {"moneyIn", moneyIn}, {"sold", soldJson},   {"due", dueJson},       {"credit", credit},
                {"presses", presses}, {"pending", pending}, {"failure", failure}};
    }
};

// Sale i of the till: one or two lines, and one of four ways to pay. `offset`
// makes the two tills sell in a different order.
struct Plan {
    QList<QPair<QString, int>> lines; // code, quantity
    enum class Pay { Exact, WithChange, Credit, NamedPaid } pay = Pay::Exact;
};

Plan planFor(int i, int offset, const QStringList& codes) {
    Plan plan;
    const int n = int(codes.size());
    plan.lines.append({codes[(i + offset) % n], 1 + i % 3});
    if (i % 2 == 1)
        plan.lines.append({codes[(i + offset + 1) % n], 1});
    plan.pay = Plan::Pay((i + offset) % 4);
    return plan;
}

QString amount(double v) {
    return QString::number(v, 'f', 0);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Preferences live under the home folder: a private one per till, so two
    // tills on one machine keep their own sessions as two computers would.
    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString home = dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    qputenv("HOME", home.toUtf8());
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    QCommandLineParser args;
    const QStringList names{"email",    "password", "database", "auth",   "storage",   "accounts",
                            "products", "customer", "sales",    "offset", "timeout-ms"};
    for (const QString& name : names)
        args.addOption(QCommandLineOption(name, name, QStringLiteral("value")));
    args.process(app);
    for (const char* required : {"email", "password", "database", "auth", "accounts", "products", "customer"}) {
        if (args.value(QString::fromLatin1(required)).isEmpty())
            return fail(QStringLiteral("missing --") + QString::fromLatin1(required));
    }
    const int sales = args.value("sales").isEmpty() ? 50 : args.value("sales").toInt();
    const int offset = args.value("offset").toInt();
    const QStringList codes = args.value("products").split(',', Qt::SkipEmptyParts);
    const QString phone = args.value("customer");
    const int timeoutMs = args.value("timeout-ms").isEmpty() ? 3000 : args.value("timeout-ms").toInt();

    const QString settingsPath = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings s(settingsPath, QSettings::IniFormat);
        s.beginGroup("cloud");
        s.setValue("apiKey", "test-key");
        s.setValue("databaseUrl", args.value("database"));
        s.setValue("storageUrl", args.value("storage"));
        s.setValue("authUrl", args.value("auth") + "/identitytoolkit.googleapis.com");
        s.setValue("secureTokenUrl", args.value("auth") + "/securetoken.googleapis.com");
        s.setValue("accountServerUrl", args.value("accounts"));
        s.endGroup();
    }
    qputenv("TINDREL_SETTINGS", settingsPath.toUtf8());

    Host host;
    Platform::setMessenger(host.appEnd());
    struct Detach {
        ~Detach() { Platform::setMessenger(nullptr); }
    } detach;
    try {
        awaitTask(CloudCore::initializeApp());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("cloud options: ") + QString::fromUtf8(e.what()));
    }
    CloudAuth::instance().startListening();
    if (!QTest::qWaitFor([] { return CloudAuth::instance().stateKnown(); }, 10000))
        return fail(QStringLiteral("the sign-in state never came"));
    CloudRequest::config().timeout = std::chrono::milliseconds(timeoutMs);
    CloudRequest::config().connectionRetryPause = 50ms;
    CashJournal::instance().setRetryInterval(200ms);

    // The app's own sign-in: it tells the owner from a sub-user and sets the session.
    LogInRepo& login = logInProvider();
    login.email = args.value("email");
    login.password = args.value("password");
    if (!awaitTask(login.signIn(QPointer<QWidget>())) || session().userKey.isEmpty())
        return fail(QStringLiteral("sign-in refused for ") + args.value("email"));
    const QString who = session().isSubUser ? QStringLiteral("seller") : QStringLiteral("owner");

    // What the point of sale offers: the catalogue and the customer list, read once.
    QList<ProductModel> products;
    QList<CustomerModel> customers;
    try {
        products = awaitTask(productProvider().future());
        customers = awaitTask(allCustomerProvider().future());
    } catch (const std::exception& e) {
        return fail(QStringLiteral("lists unreadable: ") + QString::fromUtf8(e.what()));
    }
    QList<CustomerModel> listed;
    for (const CustomerModel& c : customers) {
        if (!c.isSupplier())
            listed << c;
    }

    // Both tills start selling at once.
    printLine({{"ready", who}});
    QTextStream(stdin).readLine();

    Summary summary;
    for (int i = 0; i < sales && summary.failure.isEmpty(); ++i) {
        const Plan plan = planFor(i, offset, codes);
        Cart cart;
        const bool named = plan.pay == Plan::Pay::Credit || plan.pay == Plan::Pay::NamedPaid;
        if (named)
            cart.chooseCustomer(phone, listed);
        for (const auto& [code, quantity] : plan.lines) {
            CartNotice notice = cart.addByCode(code, products);
            for (int q = 1; q < quantity && notice == CartNotice::None; ++q)
                notice = cart.plus(int(cart.lines().size()) - 1);
            if (notice != CartNotice::None) {
                summary.failure =
                    QStringLiteral("sale %1: the cart refused %2: %3").arg(i).arg(code, cartNoticeText(notice));
                break;
            }
        }
        if (!summary.failure.isEmpty())
            break;
        const Cart::Checkout checkout = cart.checkout(0, storedDateTextNow());
        if (checkout.notice != CartNotice::None) {
            summary.failure = QStringLiteral("sale %1: %2").arg(i).arg(cartNoticeText(checkout.notice));
            break;
        }
        const double total = cart.total();
        PaymentInput pay{amount(total), "0", "0", QString::fromUtf8("Espèces"), false, sellerName()};
        SaleWay way = SaleWay::Button;
        switch (plan.pay) {
        case Plan::Pay::Exact:
        case Plan::Pay::NamedPaid:
            break;
        case Plan::Pay::WithChange:
            pay.received = amount(total + 500);
            pay.change = "500";
            break;
        case Plan::Pay::Credit: {
            // Half now, the rest owed: saved "En attente", as the payment page saves a part payment.
            const double now = double(qint64(total / 2));
            pay.received = amount(now);
            pay.due = amount(total - now);
            pay.onHold = true;
            way = SaleWay::OnHold;
            break;
        }
        }
        SaleRequest request;
        request.key = ExactWrites::newKey();
        request.record = checkout.record;
        applyPayment(request.record, pay);
        request.way = way;

        SaleOutcome out;
        for (int press = 0; press < kMostPresses; ++press) {
            ++summary.presses;
            out = awaitTask(submitSale(request));
            if (out.status == SaleOutcome::Status::Saved)
                break;
            QTest::qWait(100);
        }
        if (out.status != SaleOutcome::Status::Saved) {
            summary.failure =
                QStringLiteral("sale %1 not finished after %2 presses: %3").arg(i).arg(kMostPresses).arg(out.message());
            if (out.stored())
                summary.invoices.append(out.record.invoiceNumber.value_or(QString()));
            break;
        }
        const SaleTransactionModel& record = out.record;
        ++summary.saved;
        summary.invoices.append(record.invoiceNumber.value_or(QString()));
        const double recordTotal = record.totalAmount.value_or(0);
        const double due = record.dueAmount.value_or(0);
        summary.total += recordTotal;
        summary.moneyIn += recordTotal - due;
        if (due > 0) {
            summary.due[record.customerPhone.value_or(QString())] += due;
            ++summary.credit;
        }
        if (record.productList) {
            for (const AddToCartModel& line : *record.productList)
                summary.sold[lineCode(line)] += line.quantity;
        }
    }

    // Every movement handed to the journal written before the till closes.
    for (int round = 0; round < kMostJournalRounds; ++round) {
        const bool idle = QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000);
        if (idle && CashJournal::instance().pendingCount() == 0)
            break;
        CashJournal::instance().retryPending();
        QTest::qWait(200);
    }
    const int pending = CashJournal::instance().pendingCount();
    if (pending > 0 && summary.failure.isEmpty())
        summary.failure = QStringLiteral("%1 cash movements left unwritten").arg(pending);
    printLine(summary.json(who, pending));
    return summary.failure.isEmpty() ? 0 : 1;
}
