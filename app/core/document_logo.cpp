#include "document_logo.h"

#include "core/http/cloud_request.h"
#include "model/shop_models.h"

#include <QDebug>
#include <QFile>
#include <QUrl>
#include <QtEndian>
#include <exception>

namespace tindrel::DocumentLogo {

namespace {

// A logo larger than this is no logo: the document keeps the default.
constexpr qsizetype kMaxPictureBytes = 10 * 1024 * 1024;

// Bundled with App's resources.
const QString kDefaultLogoResource = QStringLiteral(":/images/logo.png");

quint32 littleEndian32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

bool endsWithin(const QByteArray& bytes, QByteArrayView marker, qsizetype tail) {
    return bytes.right(tail).contains(marker);
}

} // namespace

QByteArray defaultLogo() {
    QFile file(kDefaultLogoResource);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "the bundled default logo is missing";
        return {};
    }
    return file.readAll();
}

bool isWholePicture(const QByteArray& b) {
    if (b.startsWith("\x89PNG\r\n\x1a\n"))
        return b.size() >= 45 && b.mid(12, 4) == "IHDR" && b.mid(b.size() - 8, 4) == "IEND";
    if (b.startsWith("\xff\xd8\xff"))
        return b.size() >= 4 && endsWithin(b, "\xff\xd9", 64);
    if (b.startsWith("GIF87a") || b.startsWith("GIF89a"))
        return b.size() >= 14 && endsWithin(b, ";", 16);
    if (b.startsWith("BM"))
        return b.size() >= 26 && littleEndian32(b, 2) <= quint32(b.size()) && littleEndian32(b, 10) < quint32(b.size());
    return false;
}

QCoro::Task<QByteArray> resolve(QString pictureUrl) {
    // The placeholder picture every new profile starts with is no shop logo:
    // only a picture the shop uploaded replaces the default logo.
    if (isPlaceholderPicture(pictureUrl))
        co_return defaultLogo();
    const QUrl url(pictureUrl.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        co_return defaultLogo();
    try {
        const HttpResponse response = co_await CloudRequest::get(url);
        if ((response.status == 200 || response.status == 201) && response.body.size() <= kMaxPictureBytes &&
            isWholePicture(response.body))
            co_return response.body;
        // The address is not logged: it may carry the picture's token.
        qDebug() << "shop picture not usable as a logo, status" << response.status;
    } catch (const std::exception& e) {
        qDebug() << "shop picture not reachable:" << e.what();
    }
    co_return defaultLogo();
}

} // namespace tindrel::DocumentLogo
