/*
 * Runs the picture widget and its cache against a small local web server and a fake host. A web
 * address is looked up in memory, then on disk through the SQLite index, and only then fetched;
 * the tests tell these apart by the server's hit list and by whether the widget is loaded at once.
 * FakeHost answers the app's channel calls over a pipe and must exist before a widget asks for a
 * web picture. The cache is a singleton, so init() resets it before each test. The last tests
 * cover the loader animation, packaged pictures and placeholder widgets, which need neither server
 * nor host.
 */
#include "core/platform/platform.h"
#include "shell/image_cache/web_image_cache.h"
#include "shell/kit/placeholders.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>
#include <tindrel/channels/pipe.h>

using namespace tindrel;
using namespace tindrel::channels;
using namespace tindrel::shell;

Q_DECLARE_METATYPE(tindrel::shell::CachedImageWidget::State)

namespace {

// A tiny web server: "/ok.png" answers a 4 x 3 red PNG, anything else 404.
class PictureServer : public QObject {
public:
    QTcpServer server;
    // The requested paths in order of arrival; its size is the number of real fetches.
    QStringList hits;

    PictureServer() {
        // No port is given, so the system picks a free one and url() has to ask for it.
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Several connections may be waiting behind one signal, so all are taken. The socket
            // is also the context of the inner connection, which therefore ends with it.
            while (QTcpSocket* s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
        });
    }
    QString url(const QString& path) const {
        return QString("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

private:
    void answer(QTcpSocket* s) {
        const QByteArray request = s->readAll();
        // "GET /ok.png HTTP/1.1" gives "/ok.png". With no second word value() returns an empty
        // path, which ends as a 404.
        const QByteArray path = request.split(' ').value(1);
        hits << QString::fromLatin1(path);
        QByteArray body, status = "404 Not Found";
        if (path == "/ok.png") {
            QImage image(4, 3, QImage::Format_RGB32);
            image.fill(Qt::red);
            // The buffer writes straight into body, so the length sent below is that of the PNG;
            // for a 404 it stays 0.
            QBuffer buffer(&body);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            status = "200 OK";
        }
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Pending bytes are still written before the socket closes, so the answer is not cut
        // short.
        s->disconnectFromHost();
    }
};

// Stand-ins for the path provider and SQLite services: a temporary folder and a
// one-table index that records each statement with its arguments.
struct FakeHost {
    ChannelPipe pipe;
    QTemporaryDir dir;
    QHash<QString, qint64> validUntil; // url -> valid until
    QStringList statements;
    QList<QCborArray> arguments;
    // Read on every call, so a test can switch SQLite off after the host is built.
    bool sqliteWorks = true;

    FakeHost() {
        // Whatever directory the app asks for, it gets the temporary folder.
        MethodChannel(pipe.hostEnd(), names::kPathProvider)
            .setMethodCallHandler([this](const MethodCall&, ResultSink r) { r.success(dir.path()); });
        MethodChannel(pipe.hostEnd(), names::kSqlite).setMethodCallHandler([this](const MethodCall& c, ResultSink r) {
            if (!sqliteWorks) {
                r.error("not-implemented", "no SQLite");
                return;
            }
            if (c.method == "open") {
                // The app has to pass a bare database name, not a path.
                QVERIFY(!c.arg("name").toString().contains('/'));
                r.success(QCborMap{{"handle", 7}});
                return;
            }
            const QString sql = c.arg("sql").toString();
            const QCborArray args = c.arg("arguments").toArray();
            statements << sql;
            arguments << args;
            // Argument 0 is the address and argument 3 the time it is valid until. Inserting a
            // known address replaces its time.
            if (sql.startsWith("INSERT"))
                validUntil.insert(args.at(0).toString(), args.at(3).toInteger());
            if (sql.startsWith("DELETE")) {
                for (auto it = validUntil.begin(); it != validUntil.end();)
                    it = it.value() < args.at(0).toInteger() ? validUntil.erase(it) : std::next(it);
            }
            // Lists the expired addresses by the same comparison as DELETE. It must come before
            // the plain query below, which would take the bound for an address.
            if (c.method == "query" && sql.startsWith("SELECT url")) {
                QCborArray rows;
                for (auto it = validUntil.cbegin(); it != validUntil.cend(); ++it)
                    if (it.value() < args.at(0).toInteger())
                        rows.append(QCborArray{it.key()});
                r.success(QCborMap{{"columns", QCborArray{"url"}}, {"rows", rows}});
                return;
            }
            if (c.method == "query") {
                // An unknown address gives no rows, not an error.
                QCborArray rows;
                if (validUntil.contains(args.at(0).toString()))
                    rows.append(QCborArray{validUntil.value(args.at(0).toString())});
                r.success(QCborMap{{"columns", QCborArray{"valid_until"}}, {"rows", rows}});
                return;
            }
            r.success(QCborMap{{"changes", 1}});
        });
        // Set last, so both handlers are in place before the app can send a call.
        Platform::setMessenger(pipe.appEnd());
    }
    // The messenger belongs to the whole process while the pipe dies with this host, so it is
    // taken away first.
    ~FakeHost() { Platform::setMessenger(nullptr); }
};

// True once the widget has left Loading, whether it loaded or failed, so callers check the state
// afterwards. Waiting runs the event loop, which the server needs too because it lives in the same
// thread.
bool settles(CachedImageWidget& w) {
    return QTest::qWaitFor([&w] { return w.state() != CachedImageWidget::State::Loading; }, 10000);
}

} // namespace

class TestCachedImageWidget : public QObject {
    Q_OBJECT
private slots:
    void init() { WebImageCache::instance().resetForTests(); }

    void emptySourceShowsDefaultPictureSquare() {
        CachedImageWidget w(QString(), 60);
        QCOMPARE(w.state(), CachedImageWidget::State::DefaultPicture);
        QCOMPARE(w.size(), QSize(60, 60)); // width defaults to the height
        // The constructor takes the height first and the width second, QSize the other way round.
        CachedImageWidget wide(QString(), 60, 90.0);
        QCOMPARE(wide.size(), QSize(90, 60));
        QVERIFY(!defaultProductPicture().isNull());
    }

    void packagedAssets_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<CachedImageWidget::State>("state");
        QTest::addColumn<bool>("photoIcon");
        QTest::newRow("packaged") << "assets/images/logo.png" << CachedImageWidget::State::Loaded << false;
        QTest::newRow("not packaged") << "assets/images/nope.png" << CachedImageWidget::State::Placeholder << false;
        QTest::newRow("local path refused") << "/etc/hosts" << CachedImageWidget::State::Failed << true;
        QTest::newRow("file address refused") << "file:///etc/hosts" << CachedImageWidget::State::Failed << true;
        // This picture does exist in the resources, so it is the form of the address that is
        // refused, not a missing file.
        QTest::newRow("resource path refused") << ":/images/logo.png" << CachedImageWidget::State::Failed << true;
        // Begins with the accepted prefix, so the prefix alone must not be enough.
        QTest::newRow("climbing asset refused") << "assets/../etc/hosts" << CachedImageWidget::State::Failed << true;
        QTest::newRow("other scheme refused") << "ftp://example.com/a.png" << CachedImageWidget::State::Failed << true;
    }

    void packagedAssets() {
        QFETCH(QString, source);
        QFETCH(CachedImageWidget::State, state);
        QFETCH(bool, photoIcon);
        CachedImageWidget w(source, 48);
        // Read with no event loop in between: these sources have to be settled in the constructor.
        QCOMPARE(w.state(), state);
        QCOMPARE(w.showsPhotoIcon(), photoIcon);
        // Holds for the refused addresses as well: none of them may reach the network.
        QCOMPARE(WebImageCache::instance().networkFetches(), 0);
    }

    void webPictureKeptOnDiskAndIndexed() {
        FakeHost host;
        PictureServer server;
        const QString url = server.url("/ok.png");
        {
            CachedImageWidget w(url, 40);
            // A new address cannot be ready yet; the answer needs the event loop.
            QCOMPARE(w.state(), CachedImageWidget::State::Loading);
            QVERIFY(settles(w));
            QCOMPARE(w.state(), CachedImageWidget::State::Loaded);
        }
        QCOMPARE(server.hits, QStringList{"/ok.png"});
        // Held in memory: shown at once, not fetched again.
        CachedImageWidget again(url, 40);
        QCOMPARE(again.state(), CachedImageWidget::State::Loaded);
        // The index takes the address as a bound argument, never inside the SQL.
        for (const QString& sql : host.statements)
            QVERIFY2(!sql.contains("127.0.0.1"), qPrintable(sql));
        QVERIFY(host.validUntil.contains(url));
        QVERIFY(QFile::exists(QDir(host.dir.path()).filePath("image_cache/" + WebImageCache::fileKey(url))));

        // A new run: memory empty, the picture comes from disk through the index.
        WebImageCache::instance().resetForTests();
        CachedImageWidget fromDisk(url, 40);
        QVERIFY(settles(fromDisk));
        QCOMPARE(fromDisk.state(), CachedImageWidget::State::Loaded);
        // The server's list spans both runs, so 1 is the fetch of the first run. The cache's own
        // counter began again at the reset and has to stay at 0.
        QCOMPARE(server.hits.size(), 1);
        QCOMPARE(WebImageCache::instance().networkFetches(), 0);
    }

    void staleEntryIsFetchedAgain() {
        FakeHost host;
        PictureServer server;
        const QString url = server.url("/ok.png");
        // The entry and its file are in place before the widget is made, as if left by an earlier
        // run.
        host.validUntil.insert(url, 1); // long expired
        QDir(host.dir.path()).mkpath("image_cache");
        const QString oldFile = QDir(host.dir.path()).filePath("image_cache/" + WebImageCache::fileKey(url));
        QFile stale(oldFile);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Not a picture, so the widget could not reach Loaded from this file.
        stale.write("old");
        stale.close();
        // Stands one level above image_cache, just where "../keep.txt" would lead if the index
        // entry were joined to that folder unchecked.
        const QString bystander = QDir(host.dir.path()).filePath("keep.txt");
        QFile keep(bystander);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();
        host.validUntil.insert("../keep.txt", 1); // a hostile index entry deletes nothing outside
        CachedImageWidget w(url, 40);
        QVERIFY(settles(w));
        QCOMPARE(w.state(), CachedImageWidget::State::Loaded);
        QCOMPARE(server.hits.size(), 1);
        QVERIFY(QFile::exists(bystander));
        QVERIFY(!host.validUntil.contains("../keep.txt"));
        // The old time was 1, so a larger one shows that the fetch wrote a new entry.
        QVERIFY(host.validUntil.value(url) > 1); // indexed anew
    }

    void failingAddressShowsPhotoIconAndIsNotRetriedAtOnce() {
        FakeHost host;
        PictureServer server;
        const QString url = server.url("/missing.png");
        CachedImageWidget w(url, 40);
        QVERIFY(settles(w));
        QCOMPARE(w.state(), CachedImageWidget::State::Failed);
        QVERIFY(w.showsPhotoIcon());
        CachedImageWidget again(url, 40);
        QVERIFY(settles(again));
        QCOMPARE(again.state(), CachedImageWidget::State::Failed);
        // Two widgets but one request: the failure is remembered for the second. It is kept out of
        // the index, though, as the next check shows.
        QCOMPARE(server.hits.size(), 1);
        QVERIFY(host.validUntil.isEmpty());
    }

    void withoutServicesPicturesStillLoad() {
        FakeHost host;
        // Only SQLite fails here; the path provider still answers.
        host.sqliteWorks = false;
        PictureServer server;
        CachedImageWidget w(server.url("/ok.png"), 40);
        QVERIFY(settles(w));
        QCOMPARE(w.state(), CachedImageWidget::State::Loaded);
    }

    void concurrentRequestsShareOneFetch() {
        FakeHost host;
        PictureServer server;
        const QString url = server.url("/ok.png");
        // All three are made before the event loop runs, so the later two ask while the first
        // request is still open.
        CachedImageWidget a(url, 40), b(url, 40), c(url, 40);
        QVERIFY(settles(a) && settles(b) && settles(c));
        QCOMPARE(c.state(), CachedImageWidget::State::Loaded);
        QCOMPARE(server.hits.size(), 1);
    }

    void loaderAnimationPlays() {
        CardLoaderLottie loader;
        QVERIFY(loader.isLoaded());
        QCOMPARE(loader.size(), QSize(80, 80));
        QVERIFY(loader.frameCount() > 10);
        // Frames draw something, and the animation moves.
        const QImage first = loader.renderFrame(0);
        // A third of the way in, so a loop whose last frame equals its first does not spoil the
        // comparison.
        const QImage middle = loader.renderFrame(loader.frameCount() / 3);
        bool drawn = false;
        // Stops at the first pixel that is not fully transparent.
        for (int y = 0; y < first.height() && !drawn; ++y)
            for (int x = 0; x < first.width() && !drawn; ++x)
                drawn = qAlpha(first.pixel(x, y)) > 0;
        QVERIFY(drawn);
        QVERIFY(first != middle);
        CardLoaderLottie small(40);
        QCOMPARE(small.size(), QSize(40, 40));
        loader.show();
        QTRY_VERIFY(loader.currentFrame() > 0); // loops while shown
    }

    void packagedPicturesExist() {
        for (const char* path : {":/images/logo.png", ":/images/signin_logo.png", ":/images/def_prod_pic.png",
                                 ":/images/empty_screen.png"})
            QVERIFY2(!QImage(QString::fromLatin1(path)).isNull(), path);
        QVERIFY(QFile::exists(":/images/loader_setting.json"));
    }

    void noDataFoundCaptionIsPlain() {
        // The widget comes back without a parent, so the test takes ownership and deletes it.
        std::unique_ptr<QWidget> box(noDataFoundImage("<b>Aucune vente</b>"));
        auto* caption = box->findChild<QLabel*>("caption");
        QVERIFY(caption);
        QCOMPARE(caption->text(), QString("<b>Aucune vente</b>"));
        QCOMPARE(caption->textFormat(), Qt::PlainText);
    }

    void exportToolbarIsInert() {
        ExportButton toolbar;
        QCOMPARE(toolbar.searchBox()->placeholderText(), QString("Recherche..."));
        // Read without showing the toolbar, so the size must not wait for a first layout.
        QCOMPARE(toolbar.searchBox()->size(), QSize(300, 40));
    }
};

QTEST_MAIN(TestCachedImageWidget)
#include "tst_cached_image_widget.moc"
