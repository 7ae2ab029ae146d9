#pragma once
// Per-user key-value settings of the application (the counterpart of user defaults): the
// standard suite and named suites such as "kelvra_region".
//
// Storage: QSettings over a JSON file per suite in FilePath::settingsDirectory()
// ("<suite>.json"; the standard suite is "standard.json"), so values keep their JSON type
// (text, number, boolean, list, object) and a value of the wrong type reads as absent.
// QSettings' lock file makes concurrent writers from both programs safe. A file that is not
// readable JSON is moved aside to "<suite>.json.damaged" when the suite is opened, never
// overwritten.

#include <QMutex>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class QSettings;

namespace kelvra {

class UserDefaults {
public:
    static UserDefaults& standard();
    static UserDefaults& suite(const QString& name);

    std::optional<QString> string(const QString& key) const;
    std::optional<qint64> integer(const QString& key) const;
    std::optional<double> number(const QString& key) const;
    std::optional<bool> boolean(const QString& key) const;
    std::optional<QStringList> stringList(const QString& key) const;
    QVariant value(const QString& key) const; // invalid when absent
    bool contains(const QString& key) const;

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Counts every set and remove of any suite made by this process, so a reader that keeps
    // values derived from the settings knows when to read them again.
    static quint64 changeCount();

    // Writes pending changes to disk now (they are also written on destruction and
    // shortly after each change).
    void synchronize();

    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();

private:
    // QSettings is not thread-safe; both the main thread and workers read defaults.
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace kelvra
