#include "shell/image_cache/sqlite_client.h"

#include "core/platform/platform_services.h"

#include <QCborMap>
#include <tindrel/channels/channel_names.h>

namespace tindrel::shell {

namespace {
QString channel() {
    return QString::fromLatin1(channels::names::kSqlite);
}
} // namespace

QCoro::Task<SqliteDatabase> SqliteDatabase::open(QString name) {
    QCborMap args;
    args.insert(QString::fromLatin1("name"), name);
    const QCborValue answer = co_await callPlatform(channel(), QString::fromLatin1("open"), args);
    SqliteDatabase db;
    db.m_handle = answer.toMap().value(QString::fromLatin1("handle")).toInteger(-1);
    if (db.m_handle < 0)
        throw PlatformError(QString::fromLatin1("bad-answer"), QString::fromLatin1("The database was not opened"));
    co_return db;
}

QCoro::Task<qint64> SqliteDatabase::execute(QString sql, QCborArray arguments) const {
    QCborMap args;
    args.insert(QString::fromLatin1("handle"), m_handle);
    args.insert(QString::fromLatin1("sql"), sql);
    args.insert(QString::fromLatin1("arguments"), arguments);
    const QCborValue answer = co_await callPlatform(channel(), QString::fromLatin1("execute"), args);
    co_return answer.toMap().value(QString::fromLatin1("changes")).toInteger();
}

QCoro::Task<SqliteRows> SqliteDatabase::query(QString sql, QCborArray arguments) const {
    QCborMap args;
    args.insert(QString::fromLatin1("handle"), m_handle);
    args.insert(QString::fromLatin1("sql"), sql);
    args.insert(QString::fromLatin1("arguments"), arguments);
    const QCborValue answer = co_await callPlatform(channel(), QString::fromLatin1("query"), args);
    SqliteRows result;
    const QCborMap map = answer.toMap();
    for (const QCborValue& c : map.value(QString::fromLatin1("columns")).toArray())
        result.columns << c.toString();
    for (const QCborValue& r : map.value(QString::fromLatin1("rows")).toArray())
        result.rows << r.toArray();
    co_return result;
}

QCoro::Task<> SqliteDatabase::close() {
    if (m_handle < 0)
        co_return;
    QCborMap args;
    args.insert(QString::fromLatin1("handle"), m_handle);
    m_handle = -1;
    co_await callPlatform(channel(), QString::fromLatin1("close"), args);
}

} // namespace tindrel::shell
