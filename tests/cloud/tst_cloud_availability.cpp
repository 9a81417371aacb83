// Availability: idle, slow and bodiless clients cannot hold the others up, a burst of
// connections is queued rather than reset, and a body without a length is refused.
#include "cloud_fixture.h"
#include "raw_http.h"

#include <QtTest>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <vector>

namespace {

// Largest accept queue of the TCP socket listening on 127.0.0.1:port (what the
// kernel reports for it), -1 when none is found.
int listenBacklog(int port) {
    // Netlink socket diagnostics answer for sockets whose descriptors the test doesn't hold, such
    // as the server's listeners.
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return -1;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    // The rest of the request stays zero, so no port or address narrows the dump; the port is
    // matched in the reply loop instead.
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // The field is a bit mask indexed by TCP state number, and TCP_LISTEN is 10.
    message.request.idiag_states = 1u << 10; // listening sockets
    int found = -1;
    if (::send(fd, &message, sizeof message, 0) == ssize_t(sizeof message)) {
        // The buffer is read through nlmsghdr pointers, so it needs that type's alignment, which a
        // plain char array doesn't promise.
        alignas(nlmsghdr) char buf[32768];
        bool done = false;
        // A dump may arrive in several datagrams, so reading goes on until the kernel's end or
        // error message, or until recv gives nothing.
        while (!done) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            // NLMSG_NEXT also lowers n by the aligned length of the message just passed, which is
            // how NLMSG_OK notices the end of the datagram.
            for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, size_t(n)); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                auto* d = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
                // The port arrives in network byte order. For a listening socket, idiag_wqueue
                // holds the limit of the accept queue, while idiag_rqueue would give the
                // connections waiting now.
                if (ntohs(d->id.idiag_sport) == port)
                    found = int(d->idiag_wqueue);
            }
        }
    }
    ::close(fd);
    return found;
}

// Owns its descriptors and closes them on scope exit. QVERIFY and QCOMPARE return from the test on
// failure, so a close at the end of the function would be skipped. Don't copy it: both copies
// would close the same descriptors.
struct Sockets {
    std::vector<int> fds;
    ~Sockets() {
        for (int fd : fds)
            ::close(fd);
    }
};

} // namespace

// One server, started in initTestCase, serves every test here, so accounts and data created by one
// row are still there for the next. Raw sockets play the misbehaving clients, and requests through
// the fixture play the normal one.
class TestCloudAvailability : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void burstIsQueuedNotReset();
    void idleClientsDoNotStarveOthers_data();
    void idleClientsDoNotStarveOthers();
    void trickledHeadIsCutOff();
    void bodyWithoutLengthIsRefused_data();
    void bodyWithoutLengthIsRefused();

private:
    QUrl serviceUrl(const QString& service) const;
    // Raw request heads need the encoded path alone, without scheme and host.
    QByteArray signUpPath() const { return cloud_.identityUrl("accounts:signUp").path(QUrl::FullyEncoded).toLatin1(); }
    CloudFixture cloud_;
};

void TestCloudAvailability::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    // The burst and the idle-client tests read this record without credentials and expect 200, so
    // it has to exist before they run.
    QVERIFY(cloud_.adminPut("version", R"({"versionName":"1.0.0"})"));
}

void TestCloudAvailability::cleanupTestCase() {
    cloud_.stop();
}

QUrl TestCloudAvailability::serviceUrl(const QString& service) const {
    // Any name other than the three compared here selects the accounts service, including a
    // misspelt one in a data row.
    return service == "database"  ? cloud_.databaseUrl()
           : service == "auth"    ? cloud_.authUrl()
           : service == "storage" ? cloud_.storageUrl()
                                  : cloud_.accountsUrl();
}

void TestCloudAvailability::burstIsQueuedNotReset() {
    // The kernel caps a listen backlog at net.core.somaxconn, so a machine with that set below
    // 1024 fails here whatever the server asks for. A result of -1 fails too.
    for (const QUrl& url : {cloud_.databaseUrl(), cloud_.authUrl(), cloud_.storageUrl(), cloud_.accountsUrl()})
        QVERIFY2(listenBacklog(url.port()) >= 1024, qPrintable(url.toString()));
    // Every connection of a burst is answered.
    constexpr int kBurst = 300;
    Sockets burst;
    // Connecting, sending and reading are separate loops, so all 300 connections exist before the
    // first request goes out. One loop doing all three would keep a single connection busy at a
    // time.
    for (int i = 0; i < kBurst; ++i) {
        int fd = rawhttp::connectTo(cloud_.databaseUrl());
        QVERIFY(fd >= 0);
        burst.fds.push_back(fd);
    }
    for (int fd : burst.fds)
        QVERIFY(rawhttp::sendAll(fd, "GET /version.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    int answered = 0;
    for (int fd : burst.fds)
        answered += rawhttp::statusOf(rawhttp::readHead(fd, 20000)) == 200;
    QCOMPARE(answered, kBurst);
}

void TestCloudAvailability::idleClientsDoNotStarveOthers_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("sent"); // what each idle client sends before going quiet
    QTest::newRow("silent connections") << "database" << 300 << QByteArray();
    QTest::newRow("unfinished heads") << "database" << 200 << QByteArray("GET /version.json HTTP/1.1\r\nHost: x\r\n");
    // The body promises 100 bytes and delivers 8, so the server is left waiting for 92 more.
    QTest::newRow("unfinished bodies") << "auth" << 200
                                       << "POST " + signUpPath() +
                                              " HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"email\"";
}

void TestCloudAvailability::idleClientsDoNotStarveOthers() {
    QFETCH(QString, service);
    QFETCH(int, count);
    QFETCH(QByteArray, sent);
    Sockets idle;
    for (int i = 0; i < count; ++i) {
        int fd = rawhttp::connectTo(serviceUrl(service));
        QVERIFY(fd >= 0);
        if (!sent.isEmpty())
            QVERIFY(rawhttp::sendAll(fd, sent));
        idle.fds.push_back(fd);
    }
    // Another client is served at once, while all of them still hold their connections.
    const auto r = cloud_.request("GET", cloud_.dbUrl("version"), {}, {}, 4000);
    QCOMPARE(r.status, 200);
    // The row name makes the address unique, for example "other-silent-connections", because the
    // accounts of earlier rows still exist on the shared server.
    const QByteArray email = "other-" + QByteArray(QTest::currentDataTag()).replace(' ', '-') + "@tindrel.test";
    const auto signUp = cloud_.request("POST", cloud_.identityUrl("accounts:signUp"),
                                       R"({"email":")" + email + R"(","password":"secret123"})", {}, 4000);
    QCOMPARE(signUp.status, 200);
    // Serving the other client by dropping the idle ones would also give the two 200s above; this
    // count rules that out.
    int stillOpen = 0;
    for (int fd : idle.fds)
        stillOpen += !rawhttp::closedByPeer(fd);
    QCOMPARE(stillOpen, count);
}

void TestCloudAvailability::trickledHeadIsCutOff() {
    // A head sent a byte at a time never completes: the server ends it after a while
    // instead of keeping a worker for as long as bytes keep coming.
    Sockets one;
    int fd = rawhttp::connectTo(cloud_.databaseUrl());
    QVERIFY(fd >= 0);
    one.fds.push_back(fd);
    QVERIFY(rawhttp::sendAll(fd, "GET /version.json HTTP/1.1\r\n"));
    QDeadlineTimer deadline(30000);
    bool closed = false;
    while (!closed && !deadline.hasExpired()) {
        // A failed send counts as closed. The second look after the pause catches a close that
        // came during it. With 500 ms per round, about 60 bytes go out before the deadline, all
        // extending one header line that never ends.
        closed = !rawhttp::sendAll(fd, "X") || rawhttp::closedByPeer(fd);
        QTest::qSleep(500);
        closed = closed || rawhttp::closedByPeer(fd);
    }
    QVERIFY(closed);
}

void TestCloudAvailability::bodyWithoutLengthIsRefused_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("database put") << "database" << QByteArray("PUT /x.json HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("database post") << "database" << QByteArray("POST /x.json HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("database patch") << "database" << QByteArray("PATCH /x.json HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("auth") << "auth"
                          << "POST " + signUpPath() + " HTTP/1.1\r\nHost: x\r\n\r\n";
    QTest::newRow("storage") << "storage" << QByteArray("POST /v0/b/b/o?name=x HTTP/1.1\r\nHost: x\r\n\r\n");
    QTest::newRow("accounts") << "accounts" << QByteArray("POST /create-user HTTP/1.1\r\nHost: x\r\n\r\n");
    // Expecting 411 rather than a not-found status fixes the order: the missing length is noticed
    // before the path matters.
    QTest::newRow("accounts, unknown path") << "accounts" << QByteArray("POST /nothing HTTP/1.1\r\nHost: x\r\n\r\n");
}

void TestCloudAvailability::bodyWithoutLengthIsRefused() {
    QFETCH(QString, service);
    QFETCH(QByteArray, head);
    Sockets one;
    int fd = rawhttp::connectTo(serviceUrl(service));
    QVERIFY(fd >= 0);
    one.fds.push_back(fd);
    QVERIFY(rawhttp::sendAll(fd, head + "{\"a\":1}"));
    const QByteArray answer = rawhttp::readHead(fd, 5000);
    QCOMPARE(rawhttp::statusOf(answer), 411);
    // The three database rows write to /x, and a POST would add a child below it, so null shows
    // that neither form stored anything.
    QCOMPARE(cloud_.adminGet("x"), QByteArray("null"));
}

QTEST_GUILESS_MAIN(TestCloudAvailability)
#include "tst_cloud_availability.moc"
