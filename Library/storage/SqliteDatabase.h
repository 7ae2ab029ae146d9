#pragma once
// The product's SQLite database in the shared directory ("kelvra.db"), read and written by
// both programs. Every statement binds its values as parameters; no caller text is ever
// spliced into SQL. One connection per process (the instance each program builds at its
// start), serialised by a mutex; WAL mode and a busy time-out let the two programs write at
// the same time. The connection opens, with its tables, at the first statement; a file
// that cannot be opened costs that statement an error and is tried again at the next, so
// a damaged database never ends the program.

#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>

struct sqlite3;

namespace kelvra {

class SqliteDatabase {
public:
    using Row = QVariantList;

    // The database of this run, built at the program's start.
    static SqliteDatabase& shared();
    // The database file in the shared directory.
    static QString sharedPath();

    // The database in the shared directory.
    SqliteDatabase();
    explicit SqliteDatabase(QString path);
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
    void openIfNeeded();
    QList<Row> queryLocked(const char* sql, const QVariantList& parameters);
    [[noreturn]] void fail(const char* what) const;

    const QString m_path;
    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
};

} // namespace kelvra
