#include "storage_upload.h"

#include "core/cloud_options.h"
#include "core/http/cloud_request.h"
#include "core/util/json.h"

#include <QRandomGenerator>
#include <QUrl>

namespace tindrel::StorageUpload {

namespace {

// An upload is sent once; it may take long on a slow line, but must end.
constexpr std::chrono::milliseconds kUploadTimeout{120000};

QString encodedFolder(const QString& folder) {
    return QString::fromLatin1(QUrl::toPercentEncoding(folder)) + QString::fromLatin1("%2F");
}

} // namespace

QString storageBase() {
    const CloudOptions& o = cloudOptions();
    return o.storageUrl + QString::fromLatin1("/v0/b/") +
           QString::fromLatin1(QUrl::toPercentEncoding(o.storageBucket)) + QString::fromLatin1("/o/");
}

QString safeFileName(const QString& name) {
    QString out;
    for (const QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                        c == u'-' || c == u'_';
        out += ok ? c : QChar(u'_');
    }
    return out.isEmpty() ? QString::fromLatin1("picture") : out.left(120);
}

QCoro::Task<std::optional<QString>> uploadPicture(QString folder, QString objectName, PickedFile file) {
    const QUrl uploadUrl(storageBase() + encodedFolder(folder) +
                         QString::fromLatin1(QUrl::toPercentEncoding(objectName)) + QString::fromLatin1("?alt=media"));

    const QByteArray boundary = "tindrel-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + safeFileName(file.name).toUtf8() + "\"\r\n";
    body += "Content-Type: application/octet-stream\r\n";
    body += "Content-Length: " + QByteArray::number(file.bytes.size()) + "\r\n\r\n";
    body += file.bytes;
    body += "\r\n--" + boundary + "--\r\n";

    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=") + boundary));
    // The request helper adds the storage token ("Authorization: Firebase ...").
    const HttpResponse uploaded = co_await CloudRequest::post(uploadUrl, body, headers, kUploadTimeout);
    if (uploaded.status != 200)
        co_return std::nullopt;
    const std::optional<Json> reply = parseJson(QByteArrayView(uploaded.body));
    if (!reply || !reply->is_object())
        co_return std::nullopt;
    const Json* name = findMember(*reply, "name");
    const Json* tokens = findMember(*reply, "downloadTokens");
    if (!name || !name->is_string() || !tokens || !tokens->is_string())
        co_return std::nullopt;
    QString stored = stringValue(*name);
    stored.remove(folder + QString::fromLatin1("/"));
    const QString downloadUrl =
        storageBase() + encodedFolder(folder) + QString::fromLatin1(QUrl::toPercentEncoding(stored)) +
        QString::fromLatin1("?alt=media&token=") + QString::fromLatin1(QUrl::toPercentEncoding(stringValue(*tokens)));
    const HttpResponse checked = co_await CloudRequest::get(QUrl(downloadUrl));
    if (checked.status != 200)
        co_return std::nullopt;
    co_return downloadUrl;
}

} // namespace tindrel::StorageUpload
