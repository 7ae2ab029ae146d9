#pragma once
// A group of windows keyed by a value (the editor windows by profile and read-only flag,
// the terminal windows by session): opening a value that equals an open window's value
// brings that window to the front; any other value opens a new window made by the group's
// factory, at the group's default size. A closed window leaves the group. Engine and SSH
// screens open their windows through the group's shared instance, which the scene installs
// at start-up (SharedInstance), so they never reach up into the shell. Main thread only.

#include "Library/core/SharedInstance.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace kelvra {

class KelvraWindowGroupBase : public QObject {
    Q_OBJECT

public:
    KelvraWindowGroupBase(QString name, QSize defaultSize, QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    QSize defaultSize() const { return m_defaultSize; }
    // The open windows of the group, oldest first.
    virtual QList<QWidget*> windows() const = 0;

    // Shows `window` in front of the others and gives it the focus.
    static void bringToFront(QWidget* window);

Q_SIGNALS:
    void windowOpened(QWidget* window);

protected:
    // Makes `window` a top-level window of the group that goes away when closed, sizes and
    // shows it.
    void present(QWidget* window);

private:
    QString m_name;
    QSize m_defaultSize;
};

template <typename Key>
class KelvraWindowGroup : public KelvraWindowGroupBase {
public:
    // Builds the content of the window for a value; the group owns what it returns.
    using Factory = std::function<QWidget*(const Key&)>;

    KelvraWindowGroup(QString name, QSize defaultSize, Factory factory, QObject* parent = nullptr)
        : KelvraWindowGroupBase(std::move(name), defaultSize, parent), m_factory(std::move(factory))
    {
    }

    // The windows are top-level widgets without a parent: they go with their group.
    ~KelvraWindowGroup() override
    {
        for (auto& entry : m_entries) {
            delete entry.second.data();
        }
    }

    // The group installed for this kind of value, or null while none is.
    static KelvraWindowGroup* shared() { return SharedInstance<KelvraWindowGroup>::find(); }

    // Raises the window showing `key`, or opens one; returns it (null when the factory
    // made nothing).
    QWidget* open(const Key& key)
    {
        if (QWidget* existing = window(key)) {
            bringToFront(existing);
            return existing;
        }
        QWidget* created = m_factory ? m_factory(key) : nullptr;
        if (!created) {
            return nullptr;
        }
        m_entries.emplace_back(key, QPointer<QWidget>(created));
        present(created);
        return created;
    }

    // The open window showing `key`, or null.
    QWidget* window(const Key& key) const
    {
        for (const auto& [value, window] : m_entries) {
            if (window && value == key) {
                return window;
            }
        }
        return nullptr;
    }

    QList<QWidget*> windows() const override
    {
        QList<QWidget*> open;
        for (const auto& entry : m_entries) {
            if (entry.second) {
                open.append(entry.second);
            }
        }
        return open;
    }

private:
    Factory m_factory;
    // A closed window is deleted, which empties its pointer; open() looks past it.
    std::vector<std::pair<Key, QPointer<QWidget>>> m_entries;
};

} // namespace kelvra
