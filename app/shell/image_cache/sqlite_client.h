#pragma once

// App side of the SQLite platform service ("tindrel/sqlite"). A database is a
// file name inside the application support folder; statements take bound
// arguments only, so data is never pasted into SQL.

#include <QCborArray>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tindrel::shell {

struct SqliteRows {
    QStringList columns;
    QList<QCborArray> rows;
};

class SqliteDatabase {
public:
    // Opens (creating when needed) `name`, a relative file name such as
    // "image_cache.db", inside the application support folder.
    static QCoro::Task<SqliteDatabase> open(QString name);

    bool isOpen() const { return m_handle >= 0; }
    qint64 handle() const { return m_handle; }

    // One statement with `?` placeholders; returns the number of changed rows.
    QCoro::Task<qint64> execute(QString sql, QCborArray arguments = {}) const;
    QCoro::Task<SqliteRows> query(QString sql, QCborArray arguments = {}) const;
    QCoro::Task<> close();

private:
    qint64 m_handle = -1;
};

} // namespace tindrel::shell
