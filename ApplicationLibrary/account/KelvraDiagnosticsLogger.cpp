/*
 * Builds the journal's lines and hands them over under the journal's lock. A free-text message
 * runs through a list of patterns that replace credentials and personal data, while a latency
 * probe becomes key=value fields whose texts are cleaned one at a time and whose numbers stay
 * readable. Both kinds of line are finished before the lock is taken, so pattern matching does not
 * hold up other threads. Reading joins the journal with the tunnel's own lines.
 */
#include "ApplicationLibrary/account/KelvraDiagnosticsLogger.h"

#include "ApplicationLibrary/account/KelvraDiagnosticsJournal.h"
#include "Library/storage/KelvraTunnelStateStore.h"

#include <QRegularExpression>
#include <QTime>

#include <array>
#include <utility>

namespace kelvra::KelvraDiagnosticsLogger {
namespace {

// The replacement may name the pattern's groups as \1 and \2; QString::replace() puts the matched
// text in their place.
struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

Rule rule(const char* pattern, const char* replacement, bool caseInsensitive)
{
    // Unicode properties extend \d, \s and \b beyond ASCII, so a code written in non-Latin digits
    // is caught as well.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    return { QRegularExpression(QString::fromUtf8(pattern), options), QString::fromUtf8(replacement) };
}

// Compiled once per thread: a pattern object is not meant to be matched from several
// threads at once.
const std::array<Rule, 9>& rules()
{
    // The order matters, because a rule sees what the ones before it left. The UUID rule precedes
    // the digit rule: in 12345678-1234-1234-1234-123456789012 the latter would replace the first
    // four groups, and the UUID pattern would no longer match. A text already reduced to
    // Bearer=[redacted] matches the later word rule again and comes out unchanged.
    thread_local const std::array<Rule, 9> instance {
        rule(R"(([a-zA-Z0-9._%+-])[a-zA-Z0-9._%+-]*@([a-zA-Z0-9.-]+\.[a-zA-Z]{2,}))", R"(\1***@\2)", false),
        rule(R"(vless://[^\s]+)", "vless://[redacted]", true),
        rule(R"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})", "[uuid-redacted]", false),
        // A credential with its scheme word ("Authorization: Bearer abc") goes whole; the
        // plain word rule below would keep the part after the scheme.
        rule(R"((authorization)[=:][\s]*(?:bearer|basic|digest|token)\s+\S+)", R"(\1=[redacted])", true),
        rule(R"(\b(bearer)\s+\S+)", R"(\1=[redacted])", true),
        // JSON-quoted keys ("session_token":"…", "public_key":"…") have no "=" or ":" right
        // after the word.
        rule(R"lit("([^"\s]*(?:token|bearer|authorization|session|pbk|public[_-]?key)[^"\s]*)"\s*:\s*(?:"(?:[^"\\]|\\.)*"|[^\s,}\]]+))lit",
            R"("\1":"[redacted]")", true),
        rule(R"((token|bearer|authorization|session)[=:][\s]*\S+)", R"(\1=[redacted])", true),
        rule(R"((pbk|public[_-]?key)[=:][\s]*\S+)", R"(\1=[redacted])", true),
        rule(R"(\b\d{4,8}\b)", "[code-redacted]", false),
    };
    return instance;
}

// std::mutex is not recursive, so code that already holds the journal's lock must call append()
// directly instead of coming through here.
void appendUnderLock(const QString& line)
{
    std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
    append(line);
}

// The extra marks are looked up for ASCII only, since a code point above 0xFFFF does not fit the
// QChar the lookup needs.
bool isKeptInField(char32_t c)
{
    static const QString extra = QStringLiteral("._:/+-");
    return QChar::isLetterOrNumber(c) || QChar::isMark(c) || (c < 0x80 && extra.contains(QChar(c)));
}

} // namespace

QString timestamp() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")); }

QString redact(const QString& message)
{
    QString text = message;
    for (const Rule& r : rules()) {
        text.replace(r.pattern, r.replacement);
    }
    return text;
}

QString sanitizeField(const QString& value)
{
    // The markers are searched in the whole value, before the cut below, so one that starts behind
    // the 160th character still hides the value.
    const QString lower = value.toLower();
    for (const char* marker : { "vless://", "token=", "bearer ", "authorization=" }) {
        if (lower.contains(QLatin1String(marker))) {
            return QStringLiteral("[redacted]");
        }
    }
    // Cut by code points, not UTF-16 units, so a character outside the basic plane counts once and
    // is never split.
    QList<uint> scalars = value.toUcs4();
    if (scalars.size() > 160) {
        scalars.resize(160);
    }
    QString cleaned;
    // Spaces, commas and "=" become "_", which keeps a value one word in a line of space-separated
    // fields: "Frankfurt am Main" gives "Frankfurt_am_Main".
    for (const uint scalar : std::as_const(scalars)) {
        const char32_t c = char32_t(scalar);
        cleaned += isKeptInField(c) ? QString::fromUcs4(&c, 1) : QStringLiteral("_");
    }
    return cleaned.isEmpty() ? QStringLiteral("-") : cleaned;
}

// Only the message is redacted; the category is written as given, and the time is put in front
// afterwards, out of the rules' reach.
void log(const QString& category, const QString& message)
{
    // Built outside the lock: two lines from two threads may land in the opposite order of
    // their time stamps.
    const QString line = timestamp() + QStringLiteral(" [") + category + QStringLiteral("] ") + redact(message);
    appendUnderLock(line);
}

void logLatencyProbe(const LatencyProbeRecord& r)
{
    // Writes "nil" for a missing number, so that it cannot be mistaken for a measured 0.
    auto optionalNumber = [](const auto& value) { return value ? QString::number(*value) : QStringLiteral("nil"); };
    const std::pair<const char*, QString> fields[] = {
        { "region_id", sanitizeField(r.regionID) },
        { "region_name", sanitizeField(r.regionName) },
        { "requested_host", sanitizeField(r.requestedHost) },
        { "resolved_ips", sanitizeField(r.resolvedIPs.join(QLatin1Char(','))) },
        { "requested_port", QString::number(r.requestedPort) },
        { "actual_remote", sanitizeField(r.actualRemote) },
        { "local_endpoint", sanitizeField(r.localEndpoint.value_or(QStringLiteral("unknown"))) },
        { "probe_owner", sanitizeField(r.probeOwner) },
        { "interface_type", sanitizeField(r.interfaceType) },
        { "interface_name", sanitizeField(r.interfaceName) },
        { "vpn", sanitizeField(r.vpn) },
        { "path_interface_type", sanitizeField(r.pathInterfaceType) },
        { "path_interface_name", sanitizeField(r.pathInterfaceName) },
        { "path_vpn", sanitizeField(r.pathVpn) },
        { "probe_batch_id", sanitizeField(r.probeBatchID) },
        { "probe_id", sanitizeField(r.probeID) },
        { "measurement_generation", sanitizeField(r.measurementGeneration) },
        { "start_ns", QString::number(r.startNs) },
        { "connection_start_ns", optionalNumber(r.connectionStartNs) },
        { "end_ns", QString::number(r.endNs) },
        { "state_events", sanitizeField(r.stateEvents) },
        { "measured_ms", optionalNumber(r.measuredMs) },
        { "result", r.success ? QStringLiteral("success") : QStringLiteral("failure") },
        { "reason", sanitizeField(r.reason) },
    };
    QStringList parts;
    for (const auto& [key, value] : fields) {
        parts.append(QLatin1String(key) + QLatin1Char('=') + value);
    }
    // Does not go through log(): its digit rule would turn requested_port=8443 into
    // requested_port=[code-redacted].
    appendUnderLock(timestamp() + QStringLiteral(" [latency-probe] ") + parts.join(QLatin1Char(' ')));
}

void append(const QString& line) { KelvraDiagnosticsJournal::appendLocked(line); }

// The two lists are joined, not merged by time, so a tunnel line may be older than the journal
// lines before it. The result is not cut to maximumLines.
QStringList lines()
{
    std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
    return KelvraDiagnosticsJournal::linesLocked() + KelvraTunnelStateStore::shared().journalLines();
}

void clear()
{
    std::lock_guard lock(KelvraDiagnosticsJournal::mutex());
    KelvraDiagnosticsJournal::clearLocked();
}

} // namespace kelvra::KelvraDiagnosticsLogger
