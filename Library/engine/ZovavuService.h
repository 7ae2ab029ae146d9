#pragma once
// A running engine instance: what the engine keeps of one accepted configuration (its
// outbounds, the selector and urltest groups with their selections and URL-test results,
// and the clash modes) and the URL tests it runs. Lives on the engine's thread; every
// member is called there.
//
// Groups: every "selector" and "urltest" outbound, in configuration order. A selector
// starts at its "default" member (else its first) and the user may change it; a urltest
// group selects its member with the lowest delay (its first while none is measured) and
// tests its members by itself: once when the service starts and then every "interval"
// (a duration such as "30s", "3m", "1h"; "3m" when absent; at least one second).
// A member that is a group is measured through the outbound that group selects.
//
// Clash modes: the distinct "clash_mode" values of the route and DNS rules (compared
// without letter case, first spelling kept), with the default mode
// ("experimental.clash_api.default_mode", else "Rule") first. No such rule: no modes.

#include "Library/engine/ZovavuOutboundGroup.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class ZovavuPlatformInterface;

class ZovavuService : public QObject {
public:
    struct Hooks {
        std::function<void()> groupsChanged;        // selections or URL-test results changed
        std::function<void(int, QString)> log;      // level, message
        std::function<void(QString)> clashModeChanged;
    };

    // `configuration` must already have passed ZovavuCheckConfig.
    ZovavuService(const QString& configuration, Hooks hooks, ZovavuPlatformInterface* platform);
    ~ZovavuService() override;

    // Starts the automatic URL tests of the urltest groups.
    void start();

    QList<ZovavuOutboundGroup> groups() const;
    QList<ZovavuOutboundGroupItem> outbounds() const;
    QStringList clashModes() const { return m_clashModes; }
    QString currentClashMode() const { return m_clashMode; }
    int configuredLogLevel() const { return m_logLevel; }
    bool logDisabled() const { return m_logDisabled; }

    // Throw ZovavuCommandError.
    void selectOutbound(const QString& groupTag, const QString& outboundTag);
    void setGroupExpand(const QString& groupTag, bool expand);
    void urlTest(const QString& groupTag);
    void setClashMode(const QString& mode);

private:
    struct Outbound {
        QString tag;
        QString type;
        QString server;
        quint16 port = 0;
        QString bindInterface;
        QStringList members; // groups only
        QString selected;    // selectors only
        bool expanded = false;
        qint64 intervalMs = 0; // urltest only
    };
    struct History {
        qint64 timeMs = 0;
        qint32 delayMs = 0;
    };

    void parse(const QString& configuration);
    const Outbound* find(const QString& tag) const;
    bool isGroup(const Outbound& outbound) const;
    QString selectedMember(const Outbound& group) const;
    const Outbound* resolveLeaf(const QString& tag, int depth = 0) const;
    void testMembers(const Outbound& group);
    void record(const QString& tag, std::optional<qint64> delayMs, const QString& error);
    void log(int level, const QString& message) const;

    Hooks m_hooks;
    ZovavuPlatformInterface* m_platform;
    QList<Outbound> m_outbounds;
    QHash<QString, qsizetype> m_index;
    QHash<QString, History> m_history;
    QSet<QString> m_testing;
    QStringList m_clashModes;
    QString m_clashMode;
    int m_logLevel = 4;
    bool m_logDisabled = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kelvra
