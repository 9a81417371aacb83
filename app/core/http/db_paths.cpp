/*
 * Builds database URLs from lists of keys: root() checks and encodes each key before appending it,
 * and shop() puts the session's user key in front and goes through root(), so that key is checked
 * as well.
 */
#include "db_paths.h"

#include "core/session.h"

namespace tindrel {

bool isValidKey(const QString& segment) {
    // The limit counts UTF-8 bytes, not characters: 400 two-byte letters make 800 bytes and are
    // refused.
    if (segment.isEmpty() || segment.toUtf8().size() > 768)
        return false;
    for (const QChar c : segment) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || c == u'.' || c == u'$' || c == u'#' || c == u'[' || c == u']' || c == u'/')
            return false;
    }
    return true;
}

namespace DbPath {

// Empty parts are kept, so "a//b" yields an empty segment that root() refuses.
QStringList node(const QString& name) {
    return name.split(QLatin1Char('/'));
}

QUrl root(const QStringList& segments) {
    QString path = databaseUrl();
    if (path.isEmpty())
        throw InvalidPathError(QStringLiteral("No database is configured"));
    for (const QString& s : segments) {
        if (!isValidKey(s))
            throw InvalidPathError(QStringLiteral("Invalid database key"));
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(s));
    }
    path += QStringLiteral(".json");
    return QUrl(path, QUrl::StrictMode);
}

QUrl shop(const QStringList& segments) {
    if (session().userKey.isEmpty())
        throw InvalidPathError(QStringLiteral("Nobody is signed in"));
    return root(QStringList{session().userKey} + segments);
}

} // namespace DbPath
} // namespace tindrel
