/*
 * Keeps the outbounds, groups and clash modes of one configuration and measures group members by
 * TCP handshakes. The constructor parses everything once; afterwards the outbound list is neither
 * extended nor reordered, so indexes and pointers into it stay valid. Tests come from start(), its
 * timers or urlTest(), and all pass through testMembers(), which resolves a member to a real
 * server and hands the outcome to record(). The history written there decides what a urltest group
 * selects, so a result can change the selection with no further step. Changes are announced
 * through the hooks.
 */
#include "Library/engine/ZovavuService.h"

#include "Library/engine/ZovavuCommandError.h"
#include "Library/engine/ZovavuJsonText.h"
#include "Library/engine/ZovavuLogEntry.h"
#include "Library/engine/ZovavuURLTest.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace kelvra {
namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 kDefaultIntervalMs = 3 * 60 * 1000;
constexpr auto kHandshakeTimeout = std::chrono::seconds(5);

// A value that is missing or not a string gives an empty result, so callers test both cases with
// isEmpty().
QString text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A duration of the engine's form ("500ms", "30s", "3m", "1h30m"); nothing when malformed.
std::optional<qint64> parseDurationMs(const QString& value)
{
    // "ms" has to stand before "m" in the alternatives. Otherwise "500ms" would match as "500m"
    // and leave an "s" over, which fails the length check below.
    static const QRegularExpression part(QStringLiteral("(\\d+(?:\\.\\d+)?)(ns|us|µs|ms|s|m|h)"));
    if (value.isEmpty()) {
        return std::nullopt;
    }
    double total = 0;
    qsizetype position = 0;
    auto it = part.globalMatch(value);
    while (it.hasNext()) {
        const auto match = it.next();
        // Each part has to begin where the last one ended. This refuses "1h 30m" for its gap and
        // "-5s" for its sign.
        if (match.capturedStart() != position) {
            return std::nullopt;
        }
        position = match.capturedEnd();
        const double number = match.captured(1).toDouble();
        const QString unit = match.captured(2);
        const double scale = unit == QLatin1String("h") ? 3'600'000.0
            : unit == QLatin1String("m")                ? 60'000.0
            : unit == QLatin1String("s")                ? 1000.0
            : unit == QLatin1String("ms")               ? 1.0
            : unit == QLatin1String("ns")               ? 1e-6
                                                        : 1e-3;
        // For "1h30m" this adds 3,600,000 and 1,800,000, giving 5,400,000 ms. Fractions are cut
        // off only at the end, so "500us" returns 0 rather than nothing.
        total += number * scale;
    }
    if (position != value.size()) {
        return std::nullopt;
    }
    return qint64(total);
}

// Walks rules and the rules nested in them, a rule's own mode before those of its children. Depths
// 0 to 16 are read and anything deeper is ignored, which bounds the recursion.
void collectClashModes(const Json& rules, QStringList& modes, int depth = 0)
{
    if (!rules.is_array() || depth > 16) {
        return;
    }
    for (const Json& rule : rules) {
        if (!rule.is_object()) {
            continue;
        }
        const QString mode = text(rule, "clash_mode");
        if (!mode.isEmpty() && !modes.contains(mode, Qt::CaseInsensitive)) {
            modes.append(mode);
        }
        if (rule.contains("rules")) {
            collectClashModes(rule["rules"], modes, depth + 1);
        }
    }
}

} // namespace

// The platform pointer is only stored and passed on to handshakes, never deleted here, so its
// owner must keep it valid while they can use it.
ZovavuService::ZovavuService(const QString& configuration, Hooks hooks, ZovavuPlatformInterface* platform)
    : m_hooks(std::move(hooks)), m_platform(platform)
{
    parse(configuration);
}

ZovavuService::~ZovavuService() { *m_alive = false; }

// Runs once, from the constructor. It relies on the configuration having been checked: the typed
// reads below, such as that of "server_port", throw when a value has the wrong type.
void ZovavuService::parse(const QString& configuration)
{
    const Json document = ZovavuJsonText::parse(configuration);
    if (const auto log = document.find("log"); log != document.end() && log->is_object()) {
        m_logLevel = ZovavuLogLevel::fromName(text(*log, "level")).value_or(ZovavuLogLevel::info);
        // The check has no rule for "disabled": only a real true turns the log off.
        const auto disabled = log->find("disabled");
        m_logDisabled = disabled != log->end() && disabled->is_boolean() && disabled->get<bool>();
    }
    if (const auto outbounds = document.find("outbounds"); outbounds != document.end() && outbounds->is_array()) {
        for (const Json& item : *outbounds) {
            Outbound outbound;
            outbound.tag = text(item, "tag");
            outbound.type = text(item, "type");
            outbound.server = text(item, "server");
            outbound.port = quint16(item.value("server_port", 0));
            outbound.bindInterface = text(item, "bind_interface");
            if (const auto members = item.find("outbounds"); members != item.end() && members->is_array()) {
                for (const Json& member : *members) {
                    if (member.is_string()) {
                        outbound.members.append(QString::fromStdString(member.get<std::string>()));
                    }
                }
            }
            if (outbound.type == QLatin1String("selector")) {
                const QString fallback = outbound.members.value(0);
                // An empty "default" counts as absent. A selector with neither a default nor
                // members ends up with an empty selection.
                outbound.selected = text(item, "default").isEmpty() ? fallback : text(item, "default");
            }
            if (outbound.type == QLatin1String("urltest")) {
                const qint64 interval = parseDurationMs(text(item, "interval")).value_or(kDefaultIntervalMs);
                // The lower bound also covers intervals that parse to 0, since a QTimer with
                // interval 0 would fire on every turn of the event loop.
                outbound.intervalMs = std::max<qint64>(1000, interval);
            }
            // The index is taken before the append, when the list's size equals the position the
            // new entry will get. If a tag occurs twice, lookups find the later entry.
            m_index.insert(outbound.tag, m_outbounds.size());
            m_outbounds.append(outbound);
        }
    }
    QStringList modes;
    if (const auto route = document.find("route"); route != document.end() && route->is_object()) {
        // Route rules are read before DNS rules, so their order and spelling win when both name
        // the same mode.
        collectClashModes(route->value("rules", Json::array()), modes);
    }
    if (const auto dns = document.find("dns"); dns != document.end() && dns->is_object()) {
        collectClashModes(dns->value("rules", Json::array()), modes);
    }
    QString defaultMode = QStringLiteral("Rule");
    if (const auto experimental = document.find("experimental"); experimental != document.end() && experimental->is_object()) {
        if (const auto clash = experimental->find("clash_api"); clash != experimental->end() && clash->is_object()) {
            const QString configured = text(*clash, "default_mode");
            defaultMode = configured.isEmpty() ? defaultMode : configured;
        }
    }
    if (!modes.isEmpty()) {
        // The list's indexOf matches the expression against whole entries, and escaping keeps
        // special characters in a mode name literal. With modes "Global", "rule" and the default
        // "Rule", the result is "rule", "Global": the rules' spelling is kept. With only "Direct",
        // it becomes "Rule", "Direct".
        const qsizetype existing = modes.indexOf(QRegularExpression(QRegularExpression::escape(defaultMode), QRegularExpression::CaseInsensitiveOption));
        if (existing >= 0) {
            modes.move(existing, 0);
        } else {
            modes.prepend(defaultMode);
        }
        m_clashModes = modes;
        m_clashMode = modes.first();
    }
}

// Meant to be called once: a second call would add another set of timers. Results may be reported
// from here, so the hooks must be ready beforehand.
void ZovavuService::start()
{
    log(ZovavuLogLevel::info, QStringLiteral("engine: started with %1 outbounds (this engine carries no traffic)").arg(m_outbounds.size()));
    for (const Outbound& outbound : m_outbounds) {
        if (outbound.type != QLatin1String("urltest")) {
            continue;
        }
        testMembers(outbound);
        auto* timer = new QTimer(this);
        const QString tag = outbound.tag;
        // The callback keeps the tag and looks the group up again at each tick. The timer is a
        // child of the service and ends with it.
        QObject::connect(timer, &QTimer::timeout, this, [this, tag] {
            if (const Outbound* group = find(tag)) {
                testMembers(*group);
            }
        });
        // The cap of 86,400,000 ms keeps the value within an int, so an interval of "48h" fires
        // every 24 hours.
        timer->start(int(std::min<qint64>(outbound.intervalMs, 24LL * 3600 * 1000)));
    }
}

const ZovavuService::Outbound* ZovavuService::find(const QString& tag) const
{
    const auto it = m_index.constFind(tag);
    return it == m_index.constEnd() ? nullptr : &m_outbounds[*it];
}

bool ZovavuService::isGroup(const Outbound& outbound) const
{
    return outbound.type == QLatin1String("selector") || outbound.type == QLatin1String("urltest");
}

// For a urltest group the choice is worked out from the history on each call and not stored.
// Unmeasured members are passed over, and the strict comparison keeps the earlier one on a tie:
// with a unmeasured and b and c both at 80 ms, the answer is b. A group without members gives an
// empty string.
QString ZovavuService::selectedMember(const Outbound& group) const
{
    if (group.type == QLatin1String("selector")) {
        return group.selected;
    }
    QString best;
    qint32 bestDelay = 0;
    for (const QString& member : group.members) {
        const auto history = m_history.constFind(member);
        if (history != m_history.constEnd() && (best.isEmpty() || history->delayMs < bestDelay)) {
            best = member;
            bestDelay = history->delayMs;
        }
    }
    return best.isEmpty() ? group.members.value(0) : best;
}

// Follows selections down through nested groups to an outbound that is not a group. Null means an
// unknown tag or more than eight steps down; the limit also ends a loop of groups that select each
// other.
const ZovavuService::Outbound* ZovavuService::resolveLeaf(const QString& tag, int depth) const
{
    const Outbound* outbound = find(tag);
    if (!outbound || depth > 8) {
        return nullptr;
    }
    if (isGroup(*outbound)) {
        return resolveLeaf(selectedMember(*outbound), depth + 1);
    }
    return outbound;
}

QList<ZovavuOutboundGroup> ZovavuService::groups() const
{
    QList<ZovavuOutboundGroup> result;
    for (const Outbound& outbound : m_outbounds) {
        if (!isGroup(outbound)) {
            continue;
        }
        ZovavuOutboundGroup group;
        group.tag = outbound.tag;
        group.type = outbound.type;
        group.selectable = outbound.type == QLatin1String("selector");
        group.selected = selectedMember(outbound);
        group.isExpand = outbound.expanded;
        for (const QString& member : outbound.members) {
            ZovavuOutboundGroupItem item;
            item.tag = member;
            const Outbound* target = find(member);
            item.type = target ? target->type : QString();
            // A member without a stored result reads as time 0 and delay 0, whether it was never
            // tested or its last test failed.
            const History history = m_history.value(member);
            item.urlTestTime = history.timeMs;
            item.urlTestDelay = history.delayMs;
            group.items.append(item);
        }
        result.append(group);
    }
    return result;
}

QList<ZovavuOutboundGroupItem> ZovavuService::outbounds() const
{
    QList<ZovavuOutboundGroupItem> result;
    for (const Outbound& outbound : m_outbounds) {
        // Groups are listed here too. A group has a result of its own only when it was tested as a
        // member of another group, because results are stored under the member's tag.
        const History history = m_history.value(outbound.tag);
        result.append({ outbound.tag, outbound.type, history.timeMs, history.delayMs });
    }
    return result;
}

// All checks come before the first change, so a throw leaves the selection as it was. Choosing the
// current member again is accepted without a log line or notice.
void ZovavuService::selectOutbound(const QString& groupTag, const QString& outboundTag)
{
    const auto it = m_index.constFind(groupTag);
    if (it == m_index.constEnd() || !isGroup(m_outbounds[*it])) {
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Outbound group not found: %1").arg(groupTag));
    }
    Outbound& group = m_outbounds[*it];
    if (group.type != QLatin1String("selector")) {
        throw ZovavuCommandError(ZovavuCommandError::notSelectable, QStringLiteral("Outbound group %1 is not selectable").arg(groupTag));
    }
    if (!group.members.contains(outboundTag)) {
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Outbound %1 is not a member of %2").arg(outboundTag, groupTag));
    }
    if (group.selected == outboundTag) {
        return;
    }
    group.selected = outboundTag;
    log(ZovavuLogLevel::info, QStringLiteral("outbound/selector[%1]: selected %2").arg(groupTag, outboundTag));
    m_hooks.groupsChanged();
}

void ZovavuService::setGroupExpand(const QString& groupTag, bool expand)
{
    const auto it = m_index.constFind(groupTag);
    if (it == m_index.constEnd() || !isGroup(m_outbounds[*it])) {
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Outbound group not found: %1").arg(groupTag));
    }
    if (m_outbounds[*it].expanded != expand) {
        m_outbounds[*it].expanded = expand;
        m_hooks.groupsChanged();
    }
}

// Only starts the tests and returns no outcome; results reach the caller later through
// groupsChanged and groups().
void ZovavuService::urlTest(const QString& groupTag)
{
    const Outbound* group = find(groupTag);
    if (!group || !isGroup(*group)) {
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Outbound group not found: %1").arg(groupTag));
    }
    testMembers(*group);
}

// Matches without letter case but stores the known spelling, so "global" selects "Global". With no
// modes in the configuration every name is refused.
void ZovavuService::setClashMode(const QString& mode)
{
    const auto match = std::find_if(m_clashModes.cbegin(), m_clashModes.cend(),
        [&](const QString& known) { return known.compare(mode, Qt::CaseInsensitive) == 0; });
    if (match == m_clashModes.cend()) {
        throw ZovavuCommandError(ZovavuCommandError::notFound, QStringLiteral("Unknown clash mode: %1").arg(mode));
    }
    if (*match != m_clashMode) {
        m_clashMode = *match;
        log(ZovavuLogLevel::info, QStringLiteral("clash mode: %1").arg(m_clashMode));
        m_hooks.clashModeChanged(m_clashMode);
    }
}

void ZovavuService::testMembers(const Outbound& group)
{
    const QStringList members = group.members;
    for (const QString& member : members) {
        // A member shared by several groups, or still being tested when the timer fires again,
        // gets one handshake at a time.
        if (m_testing.contains(member)) {
            continue;
        }
        const Outbound* leaf = resolveLeaf(member);
        // Covers unresolvable members as well as outbounds without a server or port. Recording the
        // failure also clears any older delay of that member.
        if (!leaf || leaf->server.isEmpty() || leaf->port == 0) {
            record(member, std::nullopt, QStringLiteral("no server to test"));
            continue;
        }
        // Marked before the handshake begins, so that a result delivered during the call would
        // still find the mark to remove.
        m_testing.insert(member);
        ZovavuHandshakeRequest request;
        request.host = leaf->server;
        request.port = leaf->port;
        request.interfaceName = leaf->bindInterface;
        request.timeout = kHandshakeTimeout;
        request.platform = m_platform;
        // The service holds the owning pointer, so this weak one expires with it and a late result
        // returns before touching a member through "this". That is enough only while callback and
        // destructor run on the same thread.
        std::weak_ptr<bool> alive = m_alive;
        ZovavuTCPHandshake(request, [this, alive, member](const ZovavuHandshakeResult& result) {
            if (alive.expired()) {
                return;
            }
            m_testing.remove(member);
            // Stored under the member's tag, not the leaf's, so a nested group shows the delay of
            // the outbound it had selected when the test began.
            record(member, result.delayMs, result.error);
        });
    }
}

void ZovavuService::record(const QString& tag, std::optional<qint64> delayMs, const QString& error)
{
    if (delayMs) {
        // The stored delay is capped at 65535 while the log line keeps the measured value: 70000
        // ms would be stored as 65535.
        m_history.insert(tag, { QDateTime::currentMSecsSinceEpoch(), qint32(std::min<qint64>(*delayMs, 65535)) });
        log(ZovavuLogLevel::info, QStringLiteral("outbound/%1: URL test %2 ms").arg(tag).arg(*delayMs));
    } else {
        // A failed test leaves no delay behind: an old one would claim the server answers.
        m_history.remove(tag);
        log(ZovavuLogLevel::warn, QStringLiteral("outbound/%1: URL test failed: %2").arg(tag, error));
    }
    // Sent for each member as its result comes in, so testing a group of three can notify three
    // times.
    m_hooks.groupsChanged();
}

void ZovavuService::log(int level, const QString& message) const
{
    // Only the log hook may be left unset. The other two are called without such a check, and an
    // empty std::function throws when called.
    if (m_hooks.log) {
        m_hooks.log(level, message);
    }
}

} // namespace kelvra
