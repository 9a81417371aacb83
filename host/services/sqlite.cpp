// The SQLite service: databases are files inside the application support
// folder, named relative to it. Statements come with bound arguments, one
// statement per call; attaching other files is refused, so a database never
// reaches outside that folder.
#include "method_service.h"
#include "services.h"

#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <memory>
#include <sqlite3.h>
#include <tindrel/channels/channel_names.h>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

struct Databases {
    QHash<qint64, sqlite3*> open;
    qint64 next = 1;

    ~Databases() {
        for (sqlite3* db : std::as_const(open))
            sqlite3_close_v2(db);
    }
};

// Refuses ATTACH and DETACH: every statement stays on the opened file.
int authorize(void*, int action, const char*, const char*, const char*, const char*) {
    return action == SQLITE_ATTACH || action == SQLITE_DETACH ? SQLITE_DENY : SQLITE_OK;
}

QString supportFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return {};
    return QFileInfo(dir).canonicalFilePath();
}

// The file for a relative name such as "image_cache.db" or "cache/index.db";
// empty when the name could lead anywhere else.
QString resolveDatabasePath(const QString& name, QString* why) {
    static const QRegularExpression segment(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    const QStringList parts = name.split(QLatin1Char('/'));
    if (name.isEmpty() || name.size() > 255 || QDir::isAbsolutePath(name) || name.contains(QLatin1Char('\\'))) {
        *why = QStringLiteral("A database is named relative to the application support folder");
        return {};
    }
    for (const QString& part : parts) {
        if (!segment.match(part).hasMatch() || part == QLatin1String("..")) {
            *why = QStringLiteral("The database name holds a forbidden part");
            return {};
        }
    }
    const QString root = supportFolder();
    if (root.isEmpty()) {
        *why = QStringLiteral("The application support folder is not available");
        return {};
    }
    const QString path = root + QLatin1Char('/') + name;
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath())) {
        *why = QStringLiteral("The database folder cannot be created");
        return {};
    }
    // Links could lead outside: the resolved folder must be the support folder or below it.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (file.isSymLink() || (folder != root && !folder.startsWith(root + QLatin1Char('/')))) {
        *why = QStringLiteral("The database must stay inside the application support folder");
        return {};
    }
    return folder + QLatin1Char('/') + file.fileName();
}

class Statement {
public:
    Statement(sqlite3* db, const QString& sql, const QCborArray& arguments, QString* error, QString* code) {
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail) != SQLITE_OK) {
            *code = QStringLiteral("sqlite-error");
            *error = QString::fromUtf8(sqlite3_errmsg(db));
            return;
        }
        if (!m_stmt) {
            *code = QStringLiteral("bad-sql");
            *error = QStringLiteral("No statement");
            return;
        }
        const QString rest = QString::fromUtf8(tail).trimmed();
        if (!rest.isEmpty() && rest != QLatin1String(";")) {
            *code = QStringLiteral("one-statement");
            *error = QStringLiteral("One statement per call");
            return;
        }
        if (sqlite3_bind_parameter_count(m_stmt) != arguments.size()) {
            *code = QStringLiteral("bad-arguments");
            *error = QStringLiteral("The statement takes %1 arguments, %2 given")
                         .arg(sqlite3_bind_parameter_count(m_stmt))
                         .arg(arguments.size());
            return;
        }
        for (int i = 0; i < arguments.size(); ++i) {
            const QCborValue v = arguments.at(i);
            int rc = SQLITE_OK;
            if (v.isInteger())
                rc = sqlite3_bind_int64(m_stmt, i + 1, v.toInteger());
            else if (v.isDouble())
                rc = sqlite3_bind_double(m_stmt, i + 1, v.toDouble());
            else if (v.isBool())
                rc = sqlite3_bind_int(m_stmt, i + 1, v.toBool() ? 1 : 0);
            else if (v.isString()) {
                const QByteArray s = v.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, i + 1, s.constData(), int(s.size()), SQLITE_TRANSIENT);
            } else if (v.isByteArray()) {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            } else if (v.isNull() || v.isUndefined())
                rc = sqlite3_bind_null(m_stmt, i + 1);
            else {
                *code = QStringLiteral("bad-arguments");
                *error = QStringLiteral("Argument %1 has a type SQLite does not store").arg(i + 1);
                return;
            }
            if (rc != SQLITE_OK) {
                *code = QStringLiteral("sqlite-error");
                *error = QString::fromUtf8(sqlite3_errmsg(db));
                return;
            }
        }
        m_ok = true;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return m_ok; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_ok = false;
};

QCborValue columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QCborValue(qint64(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QCborValue(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        return QCborValue(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                                            sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return QCborValue(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                                     sqlite3_column_bytes(stmt, column)));
    default:
        return QCborValue(nullptr);
    }
}

} // namespace

void SqlitePlugin::registerWithRegistrar(PluginRegistrar* registrar) {
    auto* service = new MethodService(registrar, names::kSqlite);
    auto dbs = std::make_shared<Databases>();

    auto database = [dbs](const MethodCall& call, const ResultSink& result) -> sqlite3* {
        sqlite3* db = dbs->open.value(intArg(call, QStringLiteral("handle"), -1), nullptr);
        if (!db)
            result.error(QStringLiteral("bad-handle"), QStringLiteral("No open database has this handle"));
        return db;
    };

    service->on(QStringLiteral("open"), [dbs](const MethodCall& call, ResultSink result) {
        QString why;
        const QString path = resolveDatabasePath(call.arg(QStringLiteral("name")).toString(), &why);
        if (path.isEmpty()) {
            result.error(QStringLiteral("bad-path"), why);
            return;
        }
        sqlite3* db = nullptr;
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
            const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
            sqlite3_close_v2(db);
            result.error(QStringLiteral("sqlite-error"), message);
            return;
        }
        sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(db, authorize, nullptr);
        sqlite3_busy_timeout(db, 2000);
        const qint64 handle = dbs->next++;
        dbs->open.insert(handle, db);
        result.success(QCborMap{{QStringLiteral("handle"), handle}});
    });

    service->on(QStringLiteral("execute"), [database](const MethodCall& call, ResultSink result) {
        sqlite3* db = database(call, result);
        if (!db)
            return;
        QString error, code;
        Statement stmt(db, call.arg(QStringLiteral("sql")).toString(), call.arg(QStringLiteral("arguments")).toArray(),
                       &error, &code);
        if (!stmt.ok()) {
            result.error(code, error);
            return;
        }
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            result.error(QStringLiteral("sqlite-error"), QString::fromUtf8(sqlite3_errmsg(db)));
            return;
        }
        result.success(QCborMap{{QStringLiteral("changes"), qint64(sqlite3_changes(db))},
                                {QStringLiteral("lastInsertRowId"), qint64(sqlite3_last_insert_rowid(db))}});
    });

    service->on(QStringLiteral("query"), [database](const MethodCall& call, ResultSink result) {
        sqlite3* db = database(call, result);
        if (!db)
            return;
        QString error, code;
        Statement stmt(db, call.arg(QStringLiteral("sql")).toString(), call.arg(QStringLiteral("arguments")).toArray(),
                       &error, &code);
        if (!stmt.ok()) {
            result.error(code, error);
            return;
        }
        QCborArray columns, rows;
        const int count = sqlite3_column_count(stmt.get());
        for (int c = 0; c < count; ++c)
            columns.append(QString::fromUtf8(sqlite3_column_name(stmt.get(), c)));
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            QCborArray row;
            for (int c = 0; c < count; ++c)
                row.append(columnValue(stmt.get(), c));
            rows.append(row);
        }
        if (rc != SQLITE_DONE) {
            result.error(QStringLiteral("sqlite-error"), QString::fromUtf8(sqlite3_errmsg(db)));
            return;
        }
        result.success(QCborMap{{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows}});
    });

    service->on(QStringLiteral("close"), [dbs](const MethodCall& call, ResultSink result) {
        sqlite3* db = dbs->open.take(intArg(call, QStringLiteral("handle"), -1));
        if (!db) {
            result.error(QStringLiteral("bad-handle"), QStringLiteral("No open database has this handle"));
            return;
        }
        sqlite3_close_v2(db);
        result.success(true);
    });
}

} // namespace tindrel::host
