/*
 * Checks a configuration's structure, tags, references and rules, and reports the first problem as
 * a path and a message. The text is parsed to JSON, then ConfigChecker walks it: first the shape
 * of the sections, then every definition, then the references between them. The order matters,
 * because a reference may name something defined later in the document, and because later steps
 * read members without testing them again. Any helper can stop the walk by throwing a Violation
 * through fail, which ZovavuCheckConfig turns into an error. The JSON root must outlive the
 * checker, which keeps pointers into it.
 */
#include "Library/engine/ZovavuCheckConfig.h"

#include "Library/core/RegularFiles.h"
#include "Library/engine/ZovavuAddressPrefix.h"
#include "Library/engine/ZovavuJsonText.h"
#include "Library/engine/ZovavuSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace kelvra {
namespace {

using namespace std::string_view_literals;
using Json = nlohmann::ordered_json;

// Names are compared exactly, so "TUN" is unknown. A type absent from its list makes the whole
// configuration fail, so support for a new one starts here.
constexpr std::array inboundTypes { "tun"sv, "mixed"sv, "socks"sv, "http"sv, "direct"sv, "redirect"sv, "tproxy"sv,
    "shadowsocks"sv, "vmess"sv, "trojan"sv, "naive"sv, "hysteria"sv, "hysteria2"sv, "shadowtls"sv, "tuic"sv, "vless"sv,
    "anytls"sv };
constexpr std::array outboundTypes { "direct"sv, "block"sv, "dns"sv, "selector"sv, "urltest"sv, "socks"sv, "http"sv,
    "shadowsocks"sv, "vmess"sv, "trojan"sv, "wireguard"sv, "hysteria"sv, "hysteria2"sv, "vless"sv, "shadowtls"sv,
    "tuic"sv, "ssh"sv, "tor"sv, "anytls"sv };
constexpr std::array dnsServerTypes { "local"sv, "hosts"sv, "tcp"sv, "udp"sv, "tls"sv, "quic"sv, "https"sv, "h3"sv,
    "dhcp"sv, "fakeip"sv, "tailscale"sv, "resolved"sv };
constexpr std::array ruleSetTypes { "local"sv, "remote"sv, "inline"sv };
constexpr std::array routeActions { "route"sv, "route-options"sv, "direct"sv, "bypass"sv, "reject"sv, "hijack-dns"sv,
    "sniff"sv, "resolve"sv };
constexpr std::array dnsActions { "route"sv, "route-options"sv, "reject"sv, "predefined"sv };
constexpr std::array logLevels { "trace"sv, "debug"sv, "info"sv, "warn"sv, "error"sv, "fatal"sv, "panic"sv };
// Bounds the recursion of checkRuleBody, so a deeply nested document can't use up the stack there.
constexpr int maximumLogicalDepth = 16;

// The first broken rule; thrown and caught inside the checker only.
struct Violation {
    std::string where;
    QString what;
};

[[noreturn]] void fail(const std::string& where, const QString& what)
{
    throw Violation { where, what };
}

// Builds the paths shown in messages. An empty path stands for the root, so at("", "dns") gives
// "dns" and at("dns", "final") gives "dns.final".
std::string at(const std::string& path, const char* key)
{
    return path.empty() ? std::string(key) : path + '.' + key;
}

// Indexes count from 0: the third server is "dns.servers[2]".
std::string at(const std::string& path, std::size_t index)
{
    return path + '[' + std::to_string(index) + ']';
}

QString inQuotes(std::string_view text)
{
    return QLatin1Char('"') + QString::fromUtf8(text.data(), qsizetype(text.size())) + QLatin1Char('"');
}

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The pointer leads into the document itself, so it stays valid only while the document lives
// unchanged. Null means the key is absent; a JSON null is a present value and is returned as such.
const Json* find(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Null means absent only. A present value of another type, JSON null included, is a violation,
// while an empty text is let through; requiredText is the one that refuses it.
const std::string* optionalText(const Json& object, const char* key, const std::string& path)
{
    const Json* value = find(object, key);
    if (!value) {
        return nullptr;
    }
    if (!value->is_string()) {
        fail(at(path, key), QStringLiteral("must be a text"));
    }
    return &value->get_ref<const std::string&>();
}

const std::string& requiredText(const Json& object, const char* key, const std::string& path)
{
    const std::string* text = optionalText(object, key, path);
    if (!text) {
        fail(at(path, key), QStringLiteral("missing"));
    }
    if (text->empty()) {
        fail(at(path, key), QStringLiteral("must not be empty"));
    }
    return *text;
}

// Calls each(text, where) for a member that holds a text or an array of texts.
template <typename Each>
void forEachText(const Json& object, const char* key, const std::string& path, Each each)
{
    const Json* value = find(object, key);
    if (!value) {
        return;
    }
    // A single text is reported under the member's own path, and array items under an indexed one,
    // such as "inbounds[0].address[1]". An absent member or an empty array makes no calls, so
    // callers that need at least one text must test for that themselves.
    const std::string where = at(path, key);
    if (value->is_string()) {
        each(value->get_ref<const std::string&>(), where);
        return;
    }
    if (!value->is_array()) {
        fail(where, QStringLiteral("must be a text or an array of texts"));
    }
    for (std::size_t i = 0; i < value->size(); ++i) {
        const Json& item = (*value)[i];
        if (!item.is_string()) {
            fail(at(where, i), QStringLiteral("must be a text"));
        }
        each(item.get_ref<const std::string&>(), at(where, i));
    }
}

// Calls each(object, where) for every element of an array of objects.
template <typename Each>
void forEachObject(const Json* array, const std::string& path, Each each)
{
    // Accepts null so that callers can pass an absent list straight on. The value must already be
    // known to be an array, since only its elements are tested here.
    if (!array) {
        return;
    }
    for (std::size_t i = 0; i < array->size(); ++i) {
        const Json& item = (*array)[i];
        if (!item.is_object()) {
            fail(at(path, i), QStringLiteral("must be an object"));
        }
        each(item, at(path, i));
    }
}

void checkPortValue(const Json& value, const std::string& where)
{
    // The unsigned test comes first because is_number_integer is also true for unsigned values.
    // The parser stores non-negative integers as unsigned, so 443 takes the first branch and -1
    // the second. A fraction such as 80.0 or a text such as "80" takes neither and fails, as do 0
    // and 65536.
    const bool valid = value.is_number_unsigned() ? value.get<std::uint64_t>() >= 1 && value.get<std::uint64_t>() <= 65535
        : value.is_number_integer()               ? value.get<std::int64_t>() >= 1 && value.get<std::int64_t>() <= 65535
                                                  : false;
    if (!valid) {
        fail(where, QStringLiteral("must be a port from 1 to 65535"));
    }
}

void checkPort(const Json& object, const char* key, const std::string& path)
{
    if (const Json* value = find(object, key)) {
        checkPortValue(*value, at(path, key));
    }
}

// A port or an array of ports.
void checkPorts(const Json& object, const char* key, const std::string& path)
{
    const Json* value = find(object, key);
    if (!value) {
        return;
    }
    if (!value->is_array()) {
        checkPortValue(*value, at(path, key));
        return;
    }
    for (std::size_t i = 0; i < value->size(); ++i) {
        checkPortValue((*value)[i], at(at(path, key), i));
    }
}

void checkPrefixes(const Json& object, const char* key, const std::string& path)
{
    forEachText(object, key, path, [](const std::string& text, const std::string& where) {
        if (!ZovavuIsAddressPrefix(text)) {
            fail(where, inQuotes(text) + QStringLiteral(" is not an IP address or address prefix"));
        }
    });
}

// One name space of tags, remembering where each tag was defined.
class TagSpace {
public:
    explicit TagSpace(const char* kind) : m_kind(QLatin1String(kind)) {}

    void define(const std::string& tag, const std::string& where)
    {
        // emplace leaves an existing entry alone, so the iterator gives the place of the first
        // definition for the message. The three-argument arg() fills all places in one pass, so a
        // tag that itself contains "%1" is shown as written.
        const auto [it, inserted] = m_tags.emplace(tag, where);
        if (!inserted) {
            fail(where, QStringLiteral("the %1 tag %2 is already used at %3").arg(m_kind, inQuotes(tag), QString::fromStdString(it->second)));
        }
    }

    // Meaningful only once every definition of this kind has been made. Each define call in
    // ConfigChecker gets its tag from requiredText, so an empty tag is never stored and an empty
    // reference fails here.
    void require(const std::string& tag, const std::string& where) const
    {
        if (!m_tags.contains(tag)) {
            fail(where, QStringLiteral("no %1 has the tag %2").arg(m_kind, inQuotes(tag)));
        }
    }

private:
    QString m_kind;
    std::map<std::string, std::string> m_tags;
};

QString ruleSetFilePath(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    if (!QDir::isRelativePath(file)) {
        return file;
    }
    // Relative paths are resolved against the setup's base path, or the current directory when
    // that is empty, so the result depends on the process's state at the time of the check.
    const QString base = ZovavuCurrentSetup().basePath;
    return QDir(base.isEmpty() ? QDir::currentPath() : base).absoluteFilePath(file);
}

void checkRuleSetFile(const std::string& path, bool binary, const std::string& where)
{
    const QString file = ruleSetFilePath(path);
    if (!QFileInfo(file).isFile()) {
        fail(where, QStringLiteral("the rule-set file %1 does not exist").arg(file));
    }
    // A source rule set is only checked for existence; its contents are not read.
    if (!binary) {
        return;
    }
    // Opened as a regular file only: one swapped for a pipe after the check above must not
    // hold the check up.
    QFile reader;
    if (!RegularFiles::openRegularFile(reader, file)) {
        fail(where, QStringLiteral("the rule-set file %1 cannot be read").arg(file));
    }
    // A file shorter than three bytes gives fewer bytes and fails the same comparison, so no
    // separate length test is needed.
    if (reader.read(3) != QByteArrayLiteral("SRS")) {
        fail(where, QStringLiteral("the rule-set file %1 is not a binary rule set (it does not start with \"SRS\")").arg(file));
    }
}

// "binary" or "source", from "format" or else from the file name's extension.
std::string_view ruleSetFormat(const Json& ruleSet, const std::string& path, std::string_view fileName)
{
    // An explicit format wins over the extension, so "list.json" with format "binary" is treated
    // as binary.
    if (const std::string* format = optionalText(ruleSet, "format", path)) {
        if (*format != "binary" && *format != "source") {
            fail(at(path, "format"), QStringLiteral("must be \"binary\" or \"source\""));
        }
        return *format == "binary" ? "binary"sv : "source"sv;
    }
    // The extension is matched in lower case only: "list.SRS" needs an explicit format.
    if (fileName.ends_with(".srs")) {
        return "binary"sv;
    }
    if (fileName.ends_with(".json")) {
        return "source"sv;
    }
    // fail never returns, which is why the function can end without a return value.
    fail(at(path, "format"), QStringLiteral("missing, and the file name does not tell it"));
}

// Runs one check over one document. Its lists and tag spaces are filled as run goes along and
// never cleared, so a second run on the same object would report every tag as a duplicate; make a
// new checker for each document.
class ConfigChecker {
public:
    explicit ConfigChecker(const Json& root) : m_root(root) {}

    void run()
    {
        // Must come first: it sets the section pointers and lists that every later step uses, and
        // makes sure the lists are arrays of objects.
        checkSections();
        forEachObject(m_inboundList, "inbounds", [this](const Json& item, const std::string& path) { defineInbound(item, path); });
        forEachObject(m_outboundList, "outbounds", [this](const Json& item, const std::string& path) { defineOutbound(item, path); });
        forEachObject(m_dnsServerList, "dns.servers", [this](const Json& item, const std::string& path) { defineDnsServer(item, path); });
        forEachObject(m_ruleSetList, "route.rule_set", [this](const Json& item, const std::string& path) { defineRuleSet(item, path); });

        // All four kinds of tag are defined by now. A selector can therefore list an outbound that
        // stands after it, and an outbound can name a DNS server, whatever order the sections
        // have.
        forEachObject(m_inboundList, "inbounds", [this](const Json& item, const std::string& path) { resolveInbound(item, path); });
        forEachObject(m_outboundList, "outbounds", [this](const Json& item, const std::string& path) { resolveOutbound(item, path); });
        forEachObject(m_dnsServerList, "dns.servers", [this](const Json& item, const std::string& path) { resolveDnsServer(item, path); });
        forEachObject(m_ruleSetList, "route.rule_set", [this](const Json& item, const std::string& path) { resolveRuleSet(item, path); });
        resolveRoute();
        resolveDns();
    }

private:
    // Sections

    const Json* object(const Json& parent, const char* key, const std::string& path)
    {
        // An absent section is allowed and gives null, so callers have to test the result before
        // following it.
        const Json* value = find(parent, key);
        if (value && !value->is_object()) {
            fail(at(path, key), QStringLiteral("must be an object"));
        }
        return value;
    }

    const Json* arrayOfObjects(const Json* parent, const char* key, const std::string& path)
    {
        const Json* value = parent ? find(*parent, key) : nullptr;
        if (!value) {
            return nullptr;
        }
        if (!value->is_array()) {
            fail(at(path, key), QStringLiteral("must be an array"));
        }
        // The empty callback makes this a pure shape test of each element. Doing it here means a
        // malformed element in any section is reported before problems with types or tags.
        forEachObject(value, at(path, key), [](const Json&, const std::string&) {});
        return value;
    }

    void checkSections()
    {
        if (!m_root.is_object()) {
            fail("configuration", QStringLiteral("must be a JSON object"));
        }
        const Json* log = object(m_root, "log", "");
        m_dns = object(m_root, "dns", "");
        m_dnsServerList = arrayOfObjects(m_dns, "servers", "dns");
        m_dnsRuleList = arrayOfObjects(m_dns, "rules", "dns");
        m_inboundList = arrayOfObjects(&m_root, "inbounds", "");
        m_outboundList = arrayOfObjects(&m_root, "outbounds", "");
        m_route = object(m_root, "route", "");
        m_routeRuleList = arrayOfObjects(m_route, "rules", "route");
        m_ruleSetList = arrayOfObjects(m_route, "rule_set", "route");
        // The result is dropped because only the shape matters: nothing inside this section is
        // checked.
        object(m_root, "experimental", "");
        if (log) {
            if (const std::string* level = optionalText(*log, "level", "log"); level && !isOneOf(logLevels, *level)) {
                fail("log.level", QStringLiteral("unknown log level %1").arg(inQuotes(*level)));
            }
        }
    }

    // Definitions

    template <std::size_t N>
    std::string_view knownType(const Json& item, const std::string& path, const std::array<std::string_view, N>& types, const char* kind)
    {
        // The returned view points at the text inside the document, not at a local copy, so it
        // outlives this call.
        const std::string& type = requiredText(item, "type", path);
        if (!isOneOf(types, type)) {
            fail(at(path, "type"), QStringLiteral("unknown %1 type %2").arg(QLatin1String(kind), inQuotes(type)));
        }
        return type;
    }

    void checkEndpointPorts(const Json& item, const std::string& path)
    {
        checkPort(item, "server_port", path);
        checkPort(item, "listen_port", path);
    }

    void defineInbound(const Json& inbound, const std::string& path)
    {
        const std::string_view type = knownType(inbound, path, inboundTypes, "inbound");
        // An inbound may go without a tag, unlike outbounds, DNS servers and rule sets, but a tag
        // that is present must be a non-empty text.
        if (find(inbound, "tag")) {
            m_inbounds.define(requiredText(inbound, "tag", path), at(path, "tag"));
        }
        checkEndpointPorts(inbound, path);
        if (type == "tun") {
            checkPrefixes(inbound, "address", path);
            checkPrefixes(inbound, "route_address", path);
            checkPrefixes(inbound, "route_exclude_address", path);
        }
    }

    void defineOutbound(const Json& outbound, const std::string& path)
    {
        const std::string_view type = knownType(outbound, path, outboundTypes, "outbound");
        m_outbounds.define(requiredText(outbound, "tag", path), at(path, "tag"));
        checkEndpointPorts(outbound, path);
        if (type == "wireguard") {
            checkPrefixes(outbound, "local_address", path);
        }
        if (type == "selector" || type == "urltest") {
            const Json* members = find(outbound, "outbounds");
            // forEachText alone would accept a single text, an absent member or an empty array, so
            // the group's list is tested here first. The call below then only confirms that each
            // item is a text; whether the tags exist can't be known until all outbounds are
            // defined.
            if (!members || !members->is_array() || members->empty()) {
                fail(at(path, "outbounds"), QStringLiteral("a %1 needs a non-empty array of outbound tags").arg(inQuotes(type)));
            }
            forEachText(outbound, "outbounds", path, [](const std::string&, const std::string&) {});
        }
    }

    void defineDnsServer(const Json& server, const std::string& path)
    {
        const std::string_view type = knownType(server, path, dnsServerTypes, "DNS server");
        m_dnsServers.define(requiredText(server, "tag", path), at(path, "tag"));
        checkEndpointPorts(server, path);
        if (type == "fakeip") {
            checkPrefixes(server, "inet4_range", path);
            checkPrefixes(server, "inet6_range", path);
        }
    }

    void defineRuleSet(const Json& ruleSet, const std::string& path)
    {
        const std::string_view type = knownType(ruleSet, path, ruleSetTypes, "rule-set");
        m_ruleSets.define(requiredText(ruleSet, "tag", path), at(path, "tag"));
        if (type == "local") {
            const std::string& file = requiredText(ruleSet, "path", path);
            const bool binary = ruleSetFormat(ruleSet, path, file) == "binary";
            checkRuleSetFile(file, binary, at(path, "path"));
        } else if (type == "remote") {
            // The check looks at the URL's form only and downloads nothing. The host test turns
            // away text that parses as a URL but names no server.
            const std::string& url = requiredText(ruleSet, "url", path);
            const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
            const QString scheme = address.scheme().toLower();
            if (!address.isValid() || address.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
                fail(at(path, "url"), QStringLiteral("%1 is not an http or https URL").arg(inQuotes(url)));
            }
            // Called for its violations alone; the format isn't needed here. Passing the URL's
            // path leaves out the query, so a path of "/geo.srs" followed by "?v=2" still counts
            // as binary.
            ruleSetFormat(ruleSet, path, address.path().toStdString());
        } else if (const Json* rules = find(ruleSet, "rules"); rules && !rules->is_array()) {
            // Only the inline type gets this far. Its rules may be absent, and the items of the
            // array are not examined.
            fail(at(path, "rules"), QStringLiteral("must be an array"));
        }
    }

    // References and rules

    void requireOutbound(const Json& item, const char* key, const std::string& path)
    {
        if (const std::string* tag = optionalText(item, key, path)) {
            m_outbounds.require(*tag, at(path, key));
        }
    }

    // A DNS server named by a text, or by the "server" of an object.
    void resolveResolver(const Json& item, const char* key, const std::string& path)
    {
        // Both forms must name a defined server. The object form needs a non-empty "server", and
        // errors in it are reported one level deeper, as in
        // "route.default_domain_resolver.server".
        const Json* value = find(item, key);
        if (!value) {
            return;
        }
        const std::string where = at(path, key);
        if (value->is_string()) {
            m_dnsServers.require(value->get_ref<const std::string&>(), where);
        } else if (value->is_object()) {
            m_dnsServers.require(requiredText(*value, "server", where), at(where, "server"));
        } else {
            fail(where, QStringLiteral("must be a text or an object"));
        }
    }

    void resolveInbound(const Json& inbound, const std::string& path)
    {
        // An inbound's detour names another inbound, whereas the detour of an outbound or DNS
        // server names an outbound.
        if (const std::string* tag = optionalText(inbound, "detour", path)) {
            m_inbounds.require(*tag, at(path, "detour"));
        }
    }

    void resolveOutbound(const Json& outbound, const std::string& path)
    {
        requireOutbound(outbound, "detour", path);
        // Reading with [] on a const object requires the key to exist. defineOutbound has already
        // refused an outbound without a type, and a group without its "outbounds" array, so both
        // lookups are covered as long as definitions run first.
        const std::string& type = outbound["type"].get_ref<const std::string&>();
        if (type == "selector" || type == "urltest") {
            const Json& members = outbound["outbounds"];
            forEachText(outbound, "outbounds", path, [this](const std::string& tag, const std::string& where) { m_outbounds.require(tag, where); });
            // A "default" is looked at for selectors only; on a urltest group it is ignored.
            if (const std::string* chosen = type == "selector" ? optionalText(outbound, "default", path) : nullptr) {
                m_outbounds.require(*chosen, at(path, "default"));
                // Being defined is not enough. With outbounds "a" and "b" and default "c", a
                // defined "c" passes the line above and fails here.
                if (std::find(members.begin(), members.end(), *chosen) == members.end()) {
                    fail(at(path, "default"), QStringLiteral("%1 is not one of the group's outbounds").arg(inQuotes(*chosen)));
                }
            }
        }
        resolveResolver(outbound, "domain_resolver", path);
    }

    void resolveDnsServer(const Json& server, const std::string& path)
    {
        requireOutbound(server, "detour", path);
        resolveResolver(server, "domain_resolver", path);
    }

    void resolveRuleSet(const Json& ruleSet, const std::string& path)
    {
        // For the other types a "download_detour" is ignored, even if its tag is unknown.
        if (ruleSet["type"] == "remote") {
            requireOutbound(ruleSet, "download_detour", path);
        }
    }

    void resolveRoute()
    {
        if (!m_route) {
            return;
        }
        forEachObject(m_routeRuleList, "route.rules", [this](const Json& rule, const std::string& path) { checkRouteRule(rule, path); });
        // "final" is optional, but when present it must name a defined outbound; under "dns" the
        // same key names a DNS server.
        requireOutbound(*m_route, "final", "route");
        resolveResolver(*m_route, "default_domain_resolver", "route");
    }

    void resolveDns()
    {
        if (!m_dns) {
            return;
        }
        forEachObject(m_dnsRuleList, "dns.rules", [this](const Json& rule, const std::string& path) { checkDnsRule(rule, path); });
        if (const std::string* tag = optionalText(*m_dns, "final", "dns")) {
            m_dnsServers.require(*tag, "dns.final");
        }
    }

    enum class RuleKind { route, dns };

    template <std::size_t N>
    std::string ruleAction(const Json& rule, const std::string& path, const std::array<std::string_view, N>& actions, const char* kind)
    {
        const std::string* action = optionalText(rule, "action", path);
        if (!action) {
            // A rule without an action counts as "route", so callers go on to demand the target
            // that action needs.
            return "route";
        }
        if (!isOneOf(actions, *action)) {
            fail(at(path, "action"), QStringLiteral("unknown %1 action %2").arg(QLatin1String(kind), inQuotes(*action)));
        }
        return *action;
    }

    void checkRouteRule(const Json& rule, const std::string& path)
    {
        // The conditions are checked before the action, so a rule with faults in both reports the
        // condition. The action is read on the outermost rule only; members of a logical rule go
        // through checkRuleBody alone.
        checkRuleBody(rule, path, RuleKind::route, 0);
        const std::string action = ruleAction(rule, path, routeActions, "route");
        if (action == "route") {
            // The target is required even when the action was left out: a rule holding just a port
            // condition fails with "outbound" missing.
            m_outbounds.require(requiredText(rule, "outbound", path), at(path, "outbound"));
        } else if (action == "resolve") {
            // Here the server is optional, but if it is named it has to exist.
            if (const std::string* server = optionalText(rule, "server", path)) {
                m_dnsServers.require(*server, at(path, "server"));
            }
        }
    }

    void checkDnsRule(const Json& rule, const std::string& path)
    {
        checkRuleBody(rule, path, RuleKind::dns, 0);
        if (ruleAction(rule, path, dnsActions, "DNS rule") == "route") {
            m_dnsServers.require(requiredText(rule, "server", path), at(path, "server"));
        }
    }

    void checkRuleBody(const Json& rule, const std::string& path, RuleKind kind, int depth)
    {
        const std::string* type = optionalText(rule, "type", path);
        if (!type || *type == "default") {
            checkConditions(rule, path, kind);
            return;
        }
        if (*type != "logical") {
            fail(at(path, "type"), QStringLiteral("unknown rule type %1").arg(inQuotes(*type)));
        }
        // The outermost rule has depth 0, so 16 logical rules inside one another (depths 0 to 15)
        // pass and a seventeenth fails. A plain rule at depth 16 is still accepted, because it
        // returned above.
        if (depth >= maximumLogicalDepth) {
            fail(path, QStringLiteral("logical rules nest more than %1 deep").arg(maximumLogicalDepth));
        }
        const std::string& mode = requiredText(rule, "mode", path);
        if (mode != "and" && mode != "or") {
            fail(at(path, "mode"), QStringLiteral("must be \"and\" or \"or\""));
        }
        const Json* members = find(rule, "rules");
        if (!members || !members->is_array() || members->empty()) {
            fail(at(path, "rules"), QStringLiteral("a logical rule needs a non-empty array of rules"));
        }
        // Each member is checked as a full rule of the same kind, one level deeper, with a path
        // that grows to match, such as "route.rules[0].rules[1]".
        forEachObject(members, at(path, "rules"), [&](const Json& member, const std::string& where) {
            checkRuleBody(member, where, kind, depth + 1);
        });
    }

    void checkConditions(const Json& rule, const std::string& path, RuleKind kind)
    {
        forEachText(rule, "inbound", path, [this](const std::string& tag, const std::string& where) { m_inbounds.require(tag, where); });
        forEachText(rule, "rule_set", path, [this](const std::string& tag, const std::string& where) { m_ruleSets.require(tag, where); });
        // In a route rule "outbound" is the target and is handled by checkRouteRule; only in a DNS
        // rule is it a condition, which may be one tag or several.
        if (kind == RuleKind::dns) {
            forEachText(rule, "outbound", path, [this](const std::string& tag, const std::string& where) {
                // "any" is accepted without an outbound of that name.
                if (tag != "any") {
                    m_outbounds.require(tag, where);
                }
            });
        }
        // These members are all optional, and members not named in this function are passed over
        // without a violation.
        checkPorts(rule, "port", path);
        checkPorts(rule, "source_port", path);
        checkPrefixes(rule, "ip_cidr", path);
        checkPrefixes(rule, "source_ip_cidr", path);
    }

    const Json& m_root;
    // Null means that the section or list is absent. The pointers lead into m_root, so the
    // document must not change while the checker is in use.
    const Json* m_dns = nullptr;
    const Json* m_route = nullptr;
    const Json* m_inboundList = nullptr;
    const Json* m_outboundList = nullptr;
    const Json* m_dnsServerList = nullptr;
    const Json* m_dnsRuleList = nullptr;
    const Json* m_routeRuleList = nullptr;
    const Json* m_ruleSetList = nullptr;
    // Each kind has its own space, so an inbound and an outbound may share the tag "direct" but
    // two outbounds may not.
    TagSpace m_inbounds { "inbound" };
    TagSpace m_outbounds { "outbound" };
    TagSpace m_dnsServers { "DNS server" };
    TagSpace m_ruleSets { "rule set" };
};

} // namespace

std::optional<ZovavuError> ZovavuCheckConfig(const QString& configuration)
{
    nlohmann::ordered_json root;
    try {
        root = ZovavuJsonText::parse(configuration);
    } catch (const ZovavuError& error) {
        // A parse error is passed on as it is, without a path in front.
        return error;
    }
    try {
        ConfigChecker(root).run();
    } catch (const Violation& violation) {
        // The path comes before the message, as in "log.level: unknown log level" followed by the
        // quoted value. Only the first violation is reported, since throwing ends the walk.
        return ZovavuError(ZovavuError::invalidConfiguration, QString::fromStdString(violation.where) + QStringLiteral(": ") + violation.what);
    }
    return std::nullopt;
}

} // namespace kelvra
