/*
 * Runs SQL for the whole process over one lazily opened SQLite connection. Both query() and
 * transaction() take the mutex and then go through queryLocked(), which opens the file if needed,
 * binds the parameters, steps the statement and copies the rows out. The mutex is recursive so
 * that a transaction body can call query() on the same object while the transaction keeps other
 * threads out. SQLite failures leave as StorageError, and a failed open resets the handle to null
 * so that the next statement starts afresh.
 */
#include "Library/storage/SqliteDatabase.h"

#include "Library/core/FilePath.h"
#include "Library/core/SharedInstance.h"
#include "Library/storage/StorageError.h"

#include <QFile>

#include <memory>
#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvra {
namespace {

// Run at each open, hence IF NOT EXISTS. A column added here does not reach a table that already
// exists; that takes an ALTER TABLE.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS preferences (
    name TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS profiles (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    profile_order INTEGER NOT NULL DEFAULT 0,
    type INTEGER NOT NULL DEFAULT 0,
    path TEXT NOT NULL DEFAULT '',
    remote_url TEXT,
    auto_update INTEGER NOT NULL DEFAULT 0,
    auto_update_interval INTEGER NOT NULL DEFAULT 0,
    last_updated INTEGER
);
CREATE TABLE IF NOT EXISTS remote_servers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT,
    server_order INTEGER NOT NULL DEFAULT 0,
    url TEXT NOT NULL
);
)sql";

// SQLite creates a database with the mode 0644 and gives its journal and WAL files the
// database's mode: a database made 0600 first keeps all of them the user's alone. One from
// an earlier version is narrowed with whatever journal files it has.
void makePrivate(const QString& path)
{
    const QByteArray database = QFile::encodeName(path);
    // Without O_EXCL or O_TRUNC an existing database is opened with its contents intact, and the
    // mode counts only for a new file. A failure is left for sqlite3_open_v2 to report.
    const int descriptor = ::open(database.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor >= 0) {
        ::close(descriptor);
    }
    // The empty suffix is the database itself. Results are ignored because the side files often do
    // not exist.
    for (const char* suffix : { "", "-wal", "-shm", "-journal" }) {
        ::chmod((database + suffix).constData(), S_IRUSR | S_IWUSR);
    }
}

} // namespace

SqliteDatabase& SqliteDatabase::shared() { return SharedInstance<SqliteDatabase>::get("SqliteDatabase"); }

QString SqliteDatabase::sharedPath() { return FilePath::sharedDirectory() + QStringLiteral("/kelvra.db"); }

SqliteDatabase::SqliteDatabase() : SqliteDatabase(sharedPath()) {}

SqliteDatabase::SqliteDatabase(QString path) : m_path(std::move(path)) {}

// The caller holds m_mutex, since m_db is tested and assigned here without further locking.
void SqliteDatabase::openIfNeeded()
{
    if (m_db) {
        return;
    }
    // Comes before SQLite opens the file: closing a descriptor drops the process's POSIX locks on
    // that file, including those an open connection would hold.
    makePrivate(m_path);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails. The message belongs to it, so
        // it is copied before the close.
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StorageError::cannotOpen(message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    char* error = nullptr;
    if (sqlite3_exec(m_db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, &error) != SQLITE_OK) {
        sqlite3_free(error); // WAL is an optimisation; the rollback journal works too.
        error = nullptr;
    }
    if (sqlite3_exec(m_db, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "unknown error");
        sqlite3_free(error);
        // Closed at once: the next statement opens the file again rather than keep a
        // connection to a file that is no database.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StorageError::cannotPrepare(message);
    }
}

SqliteDatabase::~SqliteDatabase()
{
    // A statement under way on a worker thread ends before the connection closes.
    std::lock_guard lock(m_mutex);
    if (m_db) {
        sqlite3_close(m_db);
    }
}

void SqliteDatabase::fail(const char* what) const
{
    // The message is copied into the exception before unwinding finalizes the statement.
    throw StorageError::statementFailed(QString::fromUtf8(what), QString::fromUtf8(sqlite3_errmsg(m_db)));
}

QList<SqliteDatabase::Row> SqliteDatabase::query(const char* sql, const QVariantList& parameters)
{
    std::lock_guard lock(m_mutex);
    return queryLocked(sql, parameters);
}

QList<SqliteDatabase::Row> SqliteDatabase::queryLocked(const char* sql, const QVariantList& parameters)
{
    openIfNeeded();
    sqlite3_stmt* statement = nullptr;
    // Only the first statement in the text is compiled, as no tail pointer is passed; later ones
    // would be silently ignored.
    if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        fail("Cannot prepare a statement");
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(statement, sqlite3_finalize);
    // SQLite numbers parameters from 1, so parameters[0] fills ?1.
    for (int i = 0; i < parameters.size(); ++i) {
        const QVariant& value = parameters[i];
        int rc = SQLITE_OK;
        switch (value.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(statement, i + 1);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte array dies
            // at the end of this case, before the first step.
            rc = sqlite3_bind_blob(statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
        if (rc != SQLITE_OK) {
            fail("Cannot bind a value");
        }
    }
    QList<Row> rows;
    for (;;) {
        // A plain INSERT or DELETE reaches SQLITE_DONE on the first step and gives an empty list.
        // Values are copied out because SQLite's column pointers do not outlive the next step.
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            fail("Cannot run a statement");
        }
        Row row;
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                row.append(QVariant::fromValue<qint64>(sqlite3_column_int64(statement, c)));
                break;
            case SQLITE_FLOAT:
                row.append(sqlite3_column_double(statement, c));
                break;
            case SQLITE_TEXT:
                row.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)), sqlite3_column_bytes(statement, c)));
                break;
            case SQLITE_BLOB:
                row.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, c)), sqlite3_column_bytes(statement, c)));
                break;
            default:
                // NULL becomes an invalid QVariant, which the binding switch above turns back into
                // NULL.
                row.append(QVariant());
            }
        }
        rows.append(row);
    }
    return rows;
}

// The row ID belongs to the connection, not the thread: read it inside the transaction() body that
// inserted, where no other thread's insert can come between.
qint64 SqliteDatabase::lastInsertRowID() const { return sqlite3_last_insert_rowid(m_db); }

void SqliteDatabase::transaction(const std::function<void(SqliteDatabase&)>& body)
{
    std::lock_guard lock(m_mutex);
    // IMMEDIATE takes the write lock now, so waiting happens before the body has done work. It
    // stands outside the try because a failed BEGIN leaves nothing to roll back; a nested
    // transaction() fails here too.
    queryLocked("BEGIN IMMEDIATE", {});
    try {
        body(*this);
        queryLocked("COMMIT", {});
    } catch (...) {
        // A failing ROLLBACK is swallowed so that the caller gets the original exception, from the
        // body or from COMMIT.
        try {
            queryLocked("ROLLBACK", {});
        } catch (...) {
        }
        throw;
    }
}

} // namespace kelvra
