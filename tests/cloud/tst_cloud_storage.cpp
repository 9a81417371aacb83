// Object storage: multipart upload, metadata, downloads guarded by the download token.
#include "cloud_fixture.h"

#include <QtTest>

// Checks over HTTP what an object storage server stores, whom it lets read or change it, and what
// it refuses. One server is started before the tests and shared by nearly all of them, along with
// two accounts whose ID tokens go into Authorization headers. Objects stay on that server between
// tests and between data rows, so names either include counter_ or are fixed names used by a
// single test. A typical test puts a known object in place with upload(), sends the request under
// test, then reads metadata or bytes back to see what really changed.
class TestCloudStorage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test pairs a test with the slot of the same name plus _data and runs the test once per
    // row. The pairing goes by name, so the two need not be declared next to each other, but
    // renaming one means renaming the other.
    void uploadAndDownload_data();
    void uploadAndDownload();
    void downloadRefusals_data();
    void downloadRefusals();
    void uploadRefusals_data();
    void uploadRefusals();
    void relatedMultipartUpload();
    void deleteOnlyByUploader();
    void unknownUploadProtocolsTouchNothing_data();
    void resumableUpload_data();
    void metadataPatch_data();
    void metadataPatch();
    void mediaForSignedInReader_data();
    void mediaForSignedInReader();
    void listing_data();
    void unfinishedUploadsAreBounded();
    void listing();
    void resumableUpload();
    void unknownUploadProtocolsTouchNothing();

private:
    // contentType is an output: it receives the header value naming the boundary that the returned
    // body uses, so the two must be sent together.
    static QByteArray multipart(const QByteArray& bytes, QByteArray& contentType);
    // encodedName must already be percent-encoded, with slashes inside the object name written as
    // %2F. An empty name gives the address ending in "/o/", which the listing, resumable and
    // metadata tests use with a query.
    QUrl objectUrl(const QString& encodedName, const QString& query = {}) const;
    CloudFixture::Reply upload(const QString& encodedName, const QByteArray& bytes, const QString& token);
    CloudFixture cloud_;
    // owner_ uploads the objects in most tests; other_ is equally well signed in but did not
    // upload them, which separates a 403 for the wrong account from a failed sign-in.
    CloudFixture::Account owner_, other_;
    // Appended to object names so that no two rows share an object; it is only ever incremented.
    int counter_ = 0;
};

// A failed check here makes Qt Test skip the test functions, so they can rely on a running server
// and two valid accounts.
void TestCloudStorage::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    owner_ = cloud_.createAccount();
    other_ = cloud_.createAccount();
    QVERIFY(owner_.valid() && other_.valid());
}

void TestCloudStorage::cleanupTestCase() {
    cloud_.stop();
}

// Builds a form body with a single part named "file". The CRLF before the closing boundary belongs
// to the delimiter, not to the file, so empty bytes give a part of length zero and the stored size
// still equals bytes.size().
QByteArray TestCloudStorage::multipart(const QByteArray& bytes, QByteArray& contentType) {
    const QByteArray boundary = "tindrelBoundary7MA4YWxk";
    contentType = "multipart/form-data; boundary=" + boundary;
    return "--" + boundary +
           "\r\n"
           "Content-Disposition: form-data; name=\"file\"; filename=\"photo.png\"\r\n"
           "Content-Type: application/octet-stream\r\n\r\n" +
           bytes + "\r\n--" + boundary + "--\r\n";
}

QUrl TestCloudStorage::objectUrl(const QString& encodedName, const QString& query) const {
    // Assembled from encoded bytes so that %2F stays as written. For example
    // "Product%20Picture%2Ftaken" remains one path segment after "/o/"; a decoded slash would
    // split the object name into two. The "?" is added only when there is a query, because a plain
    // object address asks for metadata.
    QUrl url = QUrl::fromEncoded(cloud_.storageUrl().toEncoded() + "/v0/b/tindrel-test.appspot.com/o/" +
                                 encodedName.toLatin1() + (query.isEmpty() ? QByteArray() : "?" + query.toLatin1()));
    return url;
}

CloudFixture::Reply TestCloudStorage::upload(const QString& encodedName, const QByteArray& bytes,
                                             const QString& token) {
    QByteArray type;
    // Must come before the headers are built, since this call fills in type.
    const QByteArray body = multipart(bytes, type);
    QMap<QByteArray, QByteArray> headers{{"Content-Type", type}};
    // An empty token leaves the header out altogether, which is how a caller who is not signed in
    // is simulated; sending "Firebase " with nothing after it would be a different case.
    if (!token.isEmpty())
        headers.insert("Authorization", "Firebase " + token.toLatin1());
    return cloud_.request("POST", objectUrl(encodedName, "alt=media"), body, headers);
}

void TestCloudStorage::uploadAndDownload_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("bytes");
    // The length 18 is passed explicitly because the data contains a NUL as its ninth byte;
    // without it the array would end after eight bytes and the row would no longer test binary
    // content.
    QTest::newRow("product picture") << "Product Picture" << QByteArray("\x89PNG\r\n\x1a\n\0\x01\x02 binary", 18);
    QTest::newRow("profile picture") << "Profile Picture" << QByteArray(70000, '\xAB');
    // No bytes at all: the upload must still succeed, report size "0" and hand out a token that
    // downloads an empty body.
    QTest::newRow("empty file") << "Product Picture" << QByteArray();
}

void TestCloudStorage::uploadAndDownload() {
    QFETCH(QString, folder);
    QFETCH(QByteArray, bytes);
    // Milliseconds followed by the counter: the counter keeps the names apart even when two rows
    // start within the same millisecond.
    const QString name = QString::number(QDateTime::currentMSecsSinceEpoch()) + QString::number(counter_++);
    // The folder is encoded on its own and joined with %2F, so "Product Picture" and "123" become
    // "Product%20Picture%2F123", while the metadata is expected to show the decoded "Product
    // Picture/123".
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(folder)) + "%2F" + name;
    const auto up = upload(encoded, bytes, owner_.idToken);
    QCOMPARE(up.status, 200);
    const QJsonObject meta = up.object();
    QCOMPARE(meta.value("name").toString(), folder + "/" + name);
    QCOMPARE(meta.value("bucket").toString(), QString("tindrel-test.appspot.com"));
    QCOMPARE(meta.value("contentType").toString(), QString("application/octet-stream"));
    // The size is a JSON string, not a number. toString() returns an empty string for a JSON
    // number, so this also fails if the type changes.
    QCOMPARE(meta.value("size").toString(), QString::number(bytes.size()));
    const QString token = meta.value("downloadTokens").toString();
    QVERIFY(!token.isEmpty());

    // Metadata, for a signed-in reader.
    const auto info =
        cloud_.request("GET", objectUrl(encoded), {}, {{"Authorization", "Firebase " + owner_.idToken.toLatin1()}});
    QCOMPARE(info.status, 200);
    QCOMPARE(info.object().value("downloadTokens").toString(), token);
    // Another account does not learn the download token.
    const auto foreign =
        cloud_.request("GET", objectUrl(encoded), {}, {{"Authorization", "Firebase " + other_.idToken.toLatin1()}});
    QCOMPARE(foreign.status, 403);
    // Checked apart from the status because the token alone opens the download: an error reply
    // that quoted it would give the file away in spite of the 403.
    QVERIFY(!foreign.body.contains(token.toLatin1()));

    // The download address the app builds: stored name + alt=media + token.
    const QString stored = meta.value("name").toString().remove(folder + "/");
    // No account is named here, so the token in the query is what grants access.
    const auto media = cloud_.get(
        objectUrl(QString::fromLatin1(QUrl::toPercentEncoding(folder)) + "%2F" + stored, "alt=media&token=" + token));
    QCOMPARE(media.status, 200);
    QCOMPARE(media.body, bytes);
}

void TestCloudStorage::downloadRefusals_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::newRow("no token") << "alt=media" << 403;
    QTest::newRow("wrong token") << "alt=media&token=00000000-0000-4000-8000-000000000000" << 403;
    // With an empty query objectUrl() adds no "alt=media", so this row asks for the metadata
    // instead of the bytes.
    QTest::newRow("metadata without sign-in") << "" << 403;
}

void TestCloudStorage::downloadRefusals() {
    QFETCH(QString, query);
    QFETCH(int, status);
    const QString encoded = "Product%20Picture%2Frefusal-" + QString::number(counter_++);
    // The object is uploaded first so that a refusal is about access and not about a missing name.
    QCOMPARE(upload(encoded, "secret bytes", owner_.idToken).status, 200);
    const auto r = cloud_.get(objectUrl(encoded, query));
    QCOMPARE(r.status, status);
    QVERIFY(!r.body.contains("secret bytes"));
    // The JSON error must repeat the HTTP status as a number. toInt() gives 0 when a level is
    // missing, so a reply without this structure fails too.
    QCOMPARE(r.object().value("error").toObject().value("code").toInt(), status);
}

void TestCloudStorage::uploadRefusals_data() {
    QTest::addColumn<QString>("who"); // "", "owner", "other", "bad"
    QTest::addColumn<QString>("encodedName");
    QTest::addColumn<int>("status");
    // A missing sign-in is expected to give 403, while a token that is present but invalid gives
    // 401 in the next row.
    QTest::newRow("no sign-in") << ""
                                << "Product%20Picture%2Fanon" << 403;
    QTest::newRow("forged token") << "bad"
                                  << "Product%20Picture%2Fforged" << 401;
    // Decodes to "Product Picture/../../etc". With the slashes written as %2F the dots are part of
    // the object name rather than segments of the address.
    QTest::newRow("dot-dot segment") << "owner"
                                     << "Product%20Picture%2F..%2F..%2Fetc" << 400;
    // %0A decodes to a line feed inside the object name.
    QTest::newRow("control character") << "owner"
                                       << "Product%20Picture%2Fa%0Ab" << 400;
    QTest::newRow("someone else's object") << "other"
                                           << "Product%20Picture%2Ftaken" << 403;
}

void TestCloudStorage::uploadRefusals() {
    QFETCH(QString, who);
    QFETCH(QString, encodedName);
    QFETCH(int, status);
    // The function runs once per row but the server keeps its objects, so "taken" is uploaded in
    // the first row only. The flag is set after the check: if that upload fails, QCOMPARE returns
    // early and the next row tries again.
    static bool seeded = false;
    if (!seeded) {
        QCOMPARE(upload("Product%20Picture%2Ftaken", "first", owner_.idToken).status, 200);
        seeded = true;
    }
    // "bad" is the owner's valid token with one character added, so it has a plausible form but
    // cannot match. An empty who falls through to an empty token, for which upload() sends no
    // Authorization header.
    const QString token = who == "owner"   ? owner_.idToken
                          : who == "other" ? other_.idToken
                          : who == "bad"   ? owner_.idToken + "x"
                                           : QString();
    const auto r = upload(encodedName, "payload", token);
    QCOMPARE(r.status, status);
    // The owner's object is untouched.
    const auto meta = cloud_.request("GET", objectUrl("Product%20Picture%2Ftaken"), {},
                                     {{"Authorization", "Firebase " + owner_.idToken.toLatin1()}});
    // "first" is 5 bytes and the refused "payload" is 7, so an overwrite would show up as "7".
    QCOMPARE(meta.object().value("size").toString(), QString("5"));
}

// Covers the two-part form of upload: a JSON part with the name and type comes first, then the
// bytes. The object name is taken from the JSON, where it is written with a plain space and slash,
// and the download below reaches the same object through %20 and %2F.
void TestCloudStorage::relatedMultipartUpload() {
    const QByteArray boundary = "relatedBoundary";
    const QByteArray body = "--" + boundary +
                            "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n"
                            R"({"name":"Product Picture/related.png","contentType":"image/png"})"
                            "\r\n--" +
                            boundary + "\r\nContent-Type: image/png\r\n\r\nPNGDATA\r\n--" + boundary + "--\r\n";
    // Built by hand because objectUrl() puts a slash after "o", and this address has none.
    QUrl url =
        QUrl::fromEncoded(cloud_.storageUrl().toEncoded() + "/v0/b/tindrel-test.appspot.com/o?uploadType=multipart");
    const auto r = cloud_.request("POST", url, body,
                                  {{"Content-Type", "multipart/related; boundary=" + boundary},
                                   {"Authorization", "Firebase " + owner_.idToken.toLatin1()}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.object().value("name").toString(), QString("Product Picture/related.png"));
    QCOMPARE(r.object().value("contentType").toString(), QString("image/png"));
    const auto media = cloud_.get(objectUrl("Product%20Picture%2Frelated.png",
                                            "alt=media&token=" + r.object().value("downloadTokens").toString()));
    QCOMPARE(media.body, QByteArray("PNGDATA"));
    // The type given at upload must come back as the header of the download, not only in the
    // metadata.
    QCOMPARE(media.headers.value("content-type"), QByteArray("image/png"));
}

// The order matters: the refused delete is followed by a download that proves the object survived,
// and only then does the uploader delete it. The last request repeats the same address and token,
// so the change from 200 to 404 can only come from the delete.
void TestCloudStorage::deleteOnlyByUploader() {
    const QString encoded = "Product%20Picture%2Fto-delete";
    const auto up = upload(encoded, "bytes", owner_.idToken);
    QCOMPARE(up.status, 200);
    const QString token = up.object().value("downloadTokens").toString();
    QCOMPARE(
        cloud_.request("DELETE", objectUrl(encoded), {}, {{"Authorization", "Firebase " + other_.idToken.toLatin1()}})
            .status,
        403);
    QCOMPARE(cloud_.get(objectUrl(encoded, "alt=media&token=" + token)).status, 200);
    QCOMPARE(
        cloud_.request("DELETE", objectUrl(encoded), {}, {{"Authorization", "Firebase " + owner_.idToken.toLatin1()}})
            .status,
        204);
    QCOMPARE(cloud_.get(objectUrl(encoded, "alt=media&token=" + token)).status, 404);
}

// Each row asks for an upload protocol in a different place: the first in the query, the second in
// a header. An empty protocol means that the header is not sent.
void TestCloudStorage::unknownUploadProtocolsTouchNothing_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("protocol");
    QTest::newRow("bucket API resumable") << "uploadType=resumable" << QByteArray();
    QTest::newRow("unknown protocol header") << "" << QByteArray("carrier-pigeon");
}

void TestCloudStorage::unknownUploadProtocolsTouchNothing() {
    QFETCH(QString, query);
    QFETCH(QByteArray, protocol);
    const QString encoded = "Product%20Picture%2Fkept-" + QString::number(counter_++);
    QCOMPARE(upload(encoded, "the real picture", owner_.idToken).status, 200);
    QMap<QByteArray, QByteArray> headers{{"Content-Type", "application/json; charset=utf-8"},
                                         {"Authorization", "Firebase " + owner_.idToken.toLatin1()}};
    if (!protocol.isEmpty())
        headers.insert("X-Goog-Upload-Protocol", protocol);
    // The body describes an upload and is not picture data. A server that ignored the protocol and
    // stored it as content would replace the 16 bytes of "the real picture" with these 38 bytes of
    // JSON, which the size check below would catch.
    const auto r =
        cloud_.request("POST", objectUrl(encoded, query), R"({"name":"x","contentType":"image/png"})", headers);
    QCOMPARE(r.status, 400);
    const auto meta =
        cloud_.request("GET", objectUrl(encoded), {}, {{"Authorization", "Firebase " + owner_.idToken.toLatin1()}});
    QCOMPARE(meta.object().value("size").toString(), QString("16"));
}

void TestCloudStorage::resumableUpload_data() {
    // After a start for an existing 16-byte picture, each step is "command|offset|body" sent to
    // the upload address, answered "status|upload status|bytes received" ("-": not checked).
    // last: what the picture holds at the end.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QByteArray>("last");
    QTest::newRow("one chunk, finalized")
        << QStringList{"upload, finalize|0|new bytes"} << QStringList{"200|final|9"} << QByteArray("new bytes");
    // The offset of a chunk is the number of bytes received so far: "new " is 4 bytes, so "bytes"
    // goes to offset 4 and the total becomes 9. The query in between changes nothing and reports
    // 4.
    QTest::newRow("chunks, query, finalize")
        << QStringList{"upload|0|new ", "query||", "upload, finalize|4|bytes"}
        << QStringList{"200|active|4", "200|active|4", "200|final|9"} << QByteArray("new bytes");
    // Finalizing needs neither offset nor body once the bytes are there, and the upload address
    // still answers "final" afterwards.
    QTest::newRow("finalize alone after the bytes")
        << QStringList{"upload|0|new bytes", "finalize||", "query||"}
        << QStringList{"200|active|9", "200|final|9", "200|final|9"} << QByteArray("new bytes");
    // Offset 2 does not match the 4 bytes received. The chunk is refused and not counted, but the
    // upload stays active at 4 and can go on from there.
    QTest::newRow("wrong offset is refused, then resumed")
        << QStringList{"upload|0|new ", "upload|2|xx", "upload, finalize|4|bytes"}
        << QStringList{"200|active|4", "400|active|4", "200|final|9"} << QByteArray("new bytes");
    // Received bytes do not replace the picture before the finalize, so a download still gives the
    // old content.
    QTest::newRow("started, never finalized")
        << QStringList{"upload|0|new "} << QStringList{"200|active|4"} << QByteArray("the real picture");
    // After a cancel the upload address is gone, hence 404 for the query, and the earlier picture
    // remains.
    QTest::newRow("cancelled") << QStringList{"upload|0|new ", "cancel||", "query||"}
                               << QStringList{"200|active|4", "200|cancelled|-", "404|-|-"}
                               << QByteArray("the real picture");
    QTest::newRow("unknown command") << QStringList{"scribble|0|x"} << QStringList{"400|-|-"}
                                     << QByteArray("the real picture");
}

void TestCloudStorage::resumableUpload() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, last);
    const QString encoded = "Product%20Picture%2Fresumable-" + QString::number(counter_++);
    const auto first = upload(encoded, "the real picture", owner_.idToken);
    QCOMPARE(first.status, 200);
    const QByteArray auth = "Firebase " + owner_.idToken.toLatin1();
    // The target name comes from the query; the "name" in the JSON body must have no effect, which
    // the check on the finalized name proves. The announced length of 9 is that of "new bytes".
    const auto start =
        cloud_.request("POST", objectUrl("", "name=" + encoded), R"({"contentType":"image/png","name":"ignored"})",
                       {{"Content-Type", "application/json; charset=utf-8"},
                        {"Authorization", auth},
                        {"X-Goog-Upload-Protocol", "resumable"},
                        {"X-Goog-Upload-Command", "start"},
                        {"X-Goog-Upload-Header-Content-Length", "9"},
                        {"X-Goog-Upload-Header-Content-Type", "image/png"}});
    QCOMPARE(start.status, 200);
    QCOMPARE(start.headers.value("x-goog-upload-status"), QByteArray("active"));
    // The steps go to the address returned by the server, since upload_id in its query is what
    // ties them to this upload.
    const QUrl session = QUrl::fromEncoded(start.headers.value("x-goog-upload-url"));
    QVERIFY2(session.isValid() && session.query().contains("upload_id="), start.headers.value("x-goog-upload-url"));
    for (int i = 0; i < steps.size(); ++i) {
        // split() keeps empty parts, so "query||" still yields three elements and step[1] and
        // step[2] exist. A row with fewer bars would index past the end.
        const QStringList step = steps[i].split('|');
        QMap<QByteArray, QByteArray> headers{{"Authorization", auth}, {"X-Goog-Upload-Command", step[0].toLatin1()}};
        if (!step[1].isEmpty())
            headers.insert("X-Goog-Upload-Offset", step[1].toLatin1());
        headers.insert("Content-Type", "application/octet-stream");
        const auto r = cloud_.request("POST", session, step[2].toLatin1(), headers);
        const QStringList want = answers[i].split('|');
        QCOMPARE(QString::number(r.status), want[0]);
        if (want[1] != "-")
            QCOMPARE(QString::fromLatin1(r.headers.value("x-goog-upload-status")), want[1]);
        if (want[2] != "-")
            QCOMPARE(QString::fromLatin1(r.headers.value("x-goog-upload-size-received")), want[2]);
        // A finished upload answers with the object's metadata, and so does a later query that
        // reports "final".
        if (want[1] == "final") {
            QCOMPARE(r.object().value("name").toString(), QUrl::fromPercentEncoding(encoded.toLatin1()));
            QCOMPARE(r.object().value("contentType").toString(), QString("image/png"));
        }
    }
    // The download token is read again at this point, so the test does not depend on whether
    // replacing the content also changes the token.
    const auto meta = cloud_.request("GET", objectUrl(encoded), {}, {{"Authorization", auth}});
    const auto media =
        cloud_.get(objectUrl(encoded, "alt=media&token=" + meta.object().value("downloadTokens").toString()));
    QCOMPARE(media.body, last);
}

void TestCloudStorage::metadataPatch_data() {
    // An object uploaded with custom metadata {"shop": "A", "count": 3} and a cache control, then
    // patched by who with body; answers status and, for 200, the object's metadata then.
    QTest::addColumn<QString>("who");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QJsonObject>("custom");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("cacheControl");
    // The count is uploaded as the number 3 but expected as the string "3": custom metadata values
    // come back as strings.
    const QJsonObject kept{{"shop", "A"}, {"count", "3"}};
    QTest::newRow("as uploaded") << "owner" << QByteArray("{}") << 200 << kept << "image/png"
                                 << "public, max-age=60";
    // A patch merges into the custom metadata: keys it does not mention keep their values.
    QTest::newRow("a key added") << "owner" << QByteArray(R"({"metadata":{"till":"2"}})") << 200
                                 << QJsonObject{{"shop", "A"}, {"count", "3"}, {"till", "2"}} << "image/png"
                                 << "public, max-age=60";
    // A null value removes that one key, whereas null for the whole "metadata" in the next row
    // removes them all.
    QTest::newRow("a key removed") << "owner" << QByteArray(R"({"metadata":{"count":null}})") << 200
                                   << QJsonObject{{"shop", "A"}} << "image/png"
                                   << "public, max-age=60";
    QTest::newRow("all removed, fields changed")
        << "owner" << QByteArray(R"({"metadata":null,"contentType":"image/jpeg","cacheControl":null})") << 200
        << QJsonObject() << "image/jpeg"
        << "";
    QTest::newRow("someone else") << "other" << QByteArray(R"({"metadata":{"shop":"B"}})") << 403 << kept << "image/png"
                                  << "public, max-age=60";
    QTest::newRow("not signed in") << "" << QByteArray(R"({"metadata":{"shop":"B"}})") << 403 << kept << "image/png"
                                   << "public, max-age=60";
    QTest::newRow("not an object") << "owner" << QByteArray("[1]") << 400 << kept << "image/png"
                                   << "public, max-age=60";
}

void TestCloudStorage::metadataPatch() {
    QFETCH(QString, who);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QJsonObject, custom);
    QFETCH(QString, contentType);
    QFETCH(QString, cacheControl);
    const QString name = "Product Picture/meta-" + QString::number(counter_++) + ".png";
    const QByteArray boundary = "metaBoundary";
    const QByteArray meta = QJsonDocument(QJsonObject{{"name", name},
                                                      {"contentType", "image/png"},
                                                      {"cacheControl", "public, max-age=60"},
                                                      {"metadata", QJsonObject{{"shop", "A"}, {"count", 3}}}})
                                .toJson(QJsonDocument::Compact);
    // This local hides the upload() method within the function. The method could not be used here
    // anyway, because its form body has no place for custom metadata or a cache control.
    const QByteArray upload = "--" + boundary + "\r\nContent-Type: application/json\r\n\r\n" + meta + "\r\n--" +
                              boundary + "\r\nContent-Type: image/png\r\n\r\nPNG\r\n--" + boundary + "--\r\n";
    const QByteArray ownerAuth = "Firebase " + owner_.idToken.toLatin1();
    const auto up =
        cloud_.request("POST", objectUrl("", "uploadType=multipart"), upload,
                       {{"Content-Type", "multipart/related; boundary=" + boundary}, {"Authorization", ownerAuth}});
    QCOMPARE(up.status, 200);
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(up.object().value("metadata").toObject(), (QJsonObject{{"shop", "A"}, {"count", "3"}}));
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(name));
    QMap<QByteArray, QByteArray> headers{{"Content-Type", "application/json"}};
    if (!who.isEmpty())
        headers.insert("Authorization", "Firebase " + (who == "owner" ? owner_.idToken : other_.idToken).toLatin1());
    const auto r = cloud_.request("PATCH", objectUrl(encoded), body, headers);
    QCOMPARE(r.status, status);
    // Read as the owner whatever the row's account was, so the refused rows also show that nothing
    // changed.
    const auto now = cloud_.request("GET", objectUrl(encoded), {}, {{"Authorization", ownerAuth}});
    const QJsonObject o = now.object();
    if (status == 200) {
        QCOMPARE(r.object(), o);
        // One patch raises the counter to "2", even the empty "{}" of the first row.
        QCOMPARE(o.value("metageneration").toString(), QString("2"));
    }
    QCOMPARE(o.value("metadata").toObject(), custom);
    QCOMPARE(o.value("contentType").toString(), contentType);
    QCOMPARE(o.value("cacheControl").toString(), cacheControl);
    QCOMPARE(o.value("size").toString(), QString("3")); // the bytes are untouched
}

void TestCloudStorage::mediaForSignedInReader_data() {
    QTest::addColumn<QString>("who"); // the Authorization header's account; no download token is sent
    QTest::addColumn<int>("status");
    QTest::newRow("uploader") << "owner" << 200;
    QTest::newRow("another account") << "other" << 403;
    QTest::newRow("nobody") << "" << 403;
    QTest::newRow("forged token") << "bad" << 401;
}

void TestCloudStorage::mediaForSignedInReader() {
    QFETCH(QString, who);
    QFETCH(int, status);
    const QString encoded = "Product%20Picture%2Fmedia-" + QString::number(counter_++);
    QCOMPARE(upload(encoded, "private bytes", owner_.idToken).status, 200);
    QMap<QByteArray, QByteArray> headers;
    if (!who.isEmpty())
        headers.insert("Authorization", "Firebase " + (who == "other" ? other_.idToken
                                                       : who == "bad" ? owner_.idToken + "x"
                                                                      : owner_.idToken)
                                                          .toLatin1());
    const auto r = cloud_.request("GET", objectUrl(encoded, "alt=media"), {}, headers);
    QCOMPARE(r.status, status);
    // Compares two truth values: the body must be the private bytes when the status is 200 and
    // must not be them otherwise.
    QCOMPARE(r.body == "private bytes", status == 200);
}

void TestCloudStorage::listing_data() {
    // The caller's objects under L/: a.png, b.png, sub/c.png, sub/d.png, t/e.png (another
    // account's L/x.png is not listed). Each page: "items;prefixes", names comma-separated.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("pages");
    // With a delimiter, names that have a further "/" after the prefix are folded into one entry:
    // L/sub/c.png and L/sub/d.png both become "L/sub/".
    QTest::newRow("folded at /") << "prefix=L/&delimiter=/" << QStringList{"L/a.png,L/b.png;L/sub/,L/t/"};
    QTest::newRow("everything") << "prefix=L/" << QStringList{"L/a.png,L/b.png,L/sub/c.png,L/sub/d.png,L/t/e.png;"};
    QTest::newRow("sub-folder") << "prefix=L/sub/&delimiter=/" << QStringList{"L/sub/c.png,L/sub/d.png;"};
    // Folded prefixes count towards maxResults like items do: the four entries a.png, b.png, sub/
    // and t/ make two pages, the second without items.
    QTest::newRow("pages of two, folded")
        << "prefix=L/&delimiter=/&maxResults=2" << QStringList{"L/a.png,L/b.png;", ";L/sub/,L/t/"};
    QTest::newRow("pages of three") << "prefix=L/&maxResults=3"
                                    << QStringList{"L/a.png,L/b.png,L/sub/c.png;", "L/sub/d.png,L/t/e.png;"};
    // The page is full with its single match, yet no further page may be announced, because the
    // names after L/b.png do not begin with "L/b".
    QTest::newRow("pages of one across a prefix") << "prefix=L/b&delimiter=/&maxResults=1" << QStringList{"L/b.png;"};
    QTest::newRow("nothing there") << "prefix=none/&delimiter=/" << QStringList{";"};
}

void TestCloudStorage::listing() {
    QFETCH(QString, query);
    QFETCH(QStringList, pages);
    // Separate accounts, because a listing shows the caller's own objects and those of owner_
    // depend on which tests ran before. They are static so that the rows share one set of uploads.
    static CloudFixture::Account lister, stranger;
    if (!lister.valid()) {
        lister = cloud_.createAccount();
        stranger = cloud_.createAccount();
        for (const char* n : {"L%2Fa.png", "L%2Fb.png", "L%2Fsub%2Fc.png", "L%2Fsub%2Fd.png", "L%2Ft%2Fe.png"})
            QCOMPARE(upload(n, "x", lister.idToken).status, 200);
        QCOMPARE(upload("L%2Fx.png", "x", stranger.idToken).status, 200);
    }
    const QByteArray auth = "Firebase " + lister.idToken.toLatin1();
    QString token;
    for (int i = 0; i < pages.size(); ++i) {
        const QString q = query + (token.isEmpty() ? QString() : "&pageToken=" + token);
        const auto r = cloud_.request("GET", objectUrl("", q), {}, {{"Authorization", auth}});
        QCOMPARE(r.status, 200);
        QStringList items, prefixes;
        for (const auto& item : r.object().value("items").toArray())
            items << item.toObject().value("name").toString();
        for (const auto& prefix : r.object().value("prefixes").toArray())
            prefixes << prefix.toString();
        QCOMPARE(items.join(',') + ";" + prefixes.join(','), pages[i]);
        token = r.object().value("nextPageToken").toString();
        // A token must be present exactly while more pages are expected. This catches a listing
        // that ends too early as well as one that offers an extra empty page.
        QCOMPARE(token.isEmpty(), i == pages.size() - 1);
    }
    QCOMPARE(cloud_.get(objectUrl("", query)).status, 403); // not signed in
    QCOMPARE(cloud_.request("GET", objectUrl("", "maxResults=0"), {}, {{"Authorization", auth}}).status, 400);
}

void TestCloudStorage::unfinishedUploadsAreBounded() {
    // Unfinished uploads are held in memory: together at most four request bodies' worth.
    CloudFixture small;
    QVERIFY2(small.start({"--max-body", "1000"}), qPrintable(small.errorString()));
    const auto account = small.createAccount();
    QVERIFY(account.valid());
    const QByteArray auth = "Firebase " + account.idToken.toLatin1();
    // Returns the reply instead of checking it, since the expected status differs between calls.
    // Each chunk is 900 bytes, which fits the limit of 1000 for a single body, so a refusal must
    // come from the total.
    auto chunk = [&](const QUrl& session, const QByteArray& command) {
        return small.request("POST", session, QByteArray(900, 'x'),
                             {{"Authorization", auth},
                              {"X-Goog-Upload-Command", command},
                              {"X-Goog-Upload-Offset", "0"},
                              {"Content-Type", "application/octet-stream"}});
    };
    QList<QUrl> sessions;
    // All five uploads can be started, as no bytes are held yet.
    for (int i = 0; i < 5; ++i) {
        const QUrl start = QUrl::fromEncoded(small.storageUrl().toEncoded() +
                                             "/v0/b/tindrel-test.appspot.com/o?name=big-" + QByteArray::number(i));
        const auto r = small.request(
            "POST", start, "{}",
            {{"Authorization", auth}, {"X-Goog-Upload-Protocol", "resumable"}, {"X-Goog-Upload-Command", "start"}});
        QCOMPARE(r.status, 200);
        sessions << QUrl::fromEncoded(r.headers.value("x-goog-upload-url"));
    }
    // With a limit of 1000 the total allowed is 4000. Four chunks make 3600 and fit; the fifth
    // would make 4500 and is answered 503.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(chunk(sessions[i], "upload").status, 200);
    QCOMPARE(chunk(sessions[4], "upload").status, 503);
    // A finished upload frees its share.
    QCOMPARE(
        small.request("POST", sessions[0], {}, {{"Authorization", auth}, {"X-Goog-Upload-Command", "finalize"}}).status,
        200);
    // Finishing the first upload brings the total down from 3600 to 2700, so 900 more fit. The
    // offset is still 0 because the refused chunk was not kept, and the refusal did not end the
    // upload.
    QCOMPARE(chunk(sessions[4], "upload, finalize").status, 200);
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCloudStorage)
#include "tst_cloud_storage.moc"
