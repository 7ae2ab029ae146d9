#pragma once
// The product's SQLite database in the shared directory ("kelvra.db"), read and written by
// both programs. Every statement binds its values as parameters; no caller text is ever
// spliced into SQL. One connection per process, serialised by a mutex; WAL mode and a busy
// time-out let the two programs write at the same time.

#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>

struct sqlite3;

namespace kelvra {

class SqliteDatabase {
public:
    using Row = QVariantList;

    // The shared database (created with its tables on first use).
    static SqliteDatabase& shared();

    explicit SqliteDatabase(const QString& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs one statement with positional parameters (?1, ?2, …); returns the result rows.
    // Values: null, qint64/int/bool (INTEGER), double (REAL), QString (TEXT), QByteArray (BLOB).
    // Throws DomainError("KelvraStorage", …) with SQLite's message.
    QList<Row> query(const char* sql, const QVariantList& parameters = {});
    qint64 lastInsertRowID() const;

    // Runs `body` inside BEGIN IMMEDIATE … COMMIT (ROLLBACK when it throws), holding the
    // connection for the whole transaction.
    void transaction(const std::function<void(SqliteDatabase&)>& body);

private:
    QList<Row> queryLocked(const char* sql, const QVariantList& parameters);
    [[noreturn]] void fail(const char* what) const;

    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
};

} // namespace kelvra
