// What kelvra-system reads of NetworkManager's D-Bus messages (NetworkManagerProperties): a
// GetAll reply and a PropertiesChanged signal, as Qt hands them over after they crossed a
// real D-Bus connection. Any body of any signature is read without hanging or crashing, and
// what is kept holds its bounds: lists of at most kMaxListItems, each item once and never
// empty, texts no longer than kMaxTextCharacters, an SSID of at most kMaxSSIDBytes, DNS
// servers that are addresses of their family; adding an IP configuration a second time adds
// nothing.
//
// The body is made with libdbus, which writes any signature, and sent over a private
// connection (an abstract Unix socket of this process) to a Qt D-Bus server, whose object
// reads it as the monitor reads a reply. Input: a little program for the body. Its first
// byte picks the shape: a dictionary of properties (a{sv}), a change signal (sa{sv}as), or
// one to three values of any type; then each type and value is drawn from the next bytes
// (containers and variants nest a few deep, arrays reach 2032 items, 40000 values in all).

#include "Library/network/NetworkManagerProperties.h"
#include "fuzz/FuzzSupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSet>
#include <QThread>
#include <QUuid>

#include <dbus/dbus.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

using namespace kelvra;
using Properties = NetworkManagerProperties;

namespace {

const QStringList kNames { QStringLiteral("PrimaryConnection"), QStringLiteral("Type"), QStringLiteral("Devices"),
    QStringLiteral("Ip4Config"), QStringLiteral("Ip6Config"), QStringLiteral("ActiveAccessPoint"), QStringLiteral("Ssid"),
    QStringLiteral("Domains"), QStringLiteral("Searches"), QStringLiteral("NameserverData"), QStringLiteral("Nameservers"),
    QStringLiteral("address") };

void checkList(const QStringList& list, const QString& what)
{
    KELVRA_FUZZ_REQUIRE(list.size() <= Properties::kMaxListItems, what);
    KELVRA_FUZZ_REQUIRE(QSet<QString>(list.begin(), list.end()).size() == list.size(), what);
    for (const QString& item : list) {
        KELVRA_FUZZ_REQUIRE(!item.isEmpty() && item.size() <= Properties::kMaxTextCharacters, what);
    }
}

void checkServers(const QStringList& servers)
{
    checkList(servers, QStringLiteral("servers"));
    for (const QString& server : servers) {
        KELVRA_FUZZ_REQUIRE(!QHostAddress(server).isNull(), server);
    }
}

void checkProperties(const Properties& properties)
{
    for (const QString& name : kNames) {
        KELVRA_FUZZ_REQUIRE(properties.text(name).size() <= Properties::kMaxTextCharacters, name);
        KELVRA_FUZZ_REQUIRE(properties.objectPath(name).startsWith(QLatin1Char('/')), name);
        KELVRA_FUZZ_REQUIRE(properties.objectPaths(name).size() <= Properties::kMaxListItems, name);
        const QStringList texts = properties.texts(name);
        KELVRA_FUZZ_REQUIRE(texts.size() <= Properties::kMaxListItems, name);
        for (const QString& text : texts) {
            KELVRA_FUZZ_REQUIRE(text.size() <= Properties::kMaxTextCharacters, name);
        }
    }
    KELVRA_FUZZ_REQUIRE(properties.ssid().size() <= Properties::kMaxSSIDBytes, properties.ssid());
    for (const auto family : { Properties::Family::ipv4, Properties::Family::ipv6 }) {
        NetworkFacts facts;
        properties.addIPConfiguration(family, facts);
        checkList(facts.searchDomains, QStringLiteral("domains"));
        checkServers(facts.dnsServers);
        const NetworkFacts once = facts;
        properties.addIPConfiguration(family, facts);
        KELVRA_FUZZ_REQUIRE(facts == once, QStringLiteral("a second read added to the facts"));
    }
}

// The object every message of the fuzzer's connection reaches, on a thread of its own (the
// main thread waits for the answer).
class Reader : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (const auto properties = Properties::read(message)) {
            checkProperties(*properties);
        }
        if (const auto change = Properties::changeOf(message)) {
            KELVRA_FUZZ_REQUIRE(change->names.size() <= 2 * Properties::kMaxProperties, change->interface);
        }
        connection.send(message.createReply());
        return true;
    }
};

// The fuzzer's end of the connection: libdbus, connected to a Qt server of this process.
class Link {
public:
    Link()
    {
        m_reader.moveToThread(&m_readerThread);
        m_readerThread.start();
        const QString address = QStringLiteral("unix:abstract=kelvra-fuzz-nm-") + QUuid::createUuid().toString(QUuid::Id128);
        m_server = std::make_unique<QDBusServer>(address);
        if (!m_server->isConnected()) {
            fuzz::fail("the private D-Bus server listens", m_server->lastError().message());
        }
        QObject::connect(m_server.get(), &QDBusServer::newConnection, m_server.get(), [this](const QDBusConnection& peer) {
            // Held, or Qt would close it.
            m_peer.emplace(peer);
            // Registered on the reader's thread, where Qt makes what it hangs on the object.
            QMetaObject::invokeMethod(&m_reader, [this] {
                m_peer->registerVirtualObject(QStringLiteral("/"), &m_reader, QDBusConnection::SubPath);
                m_ready = true;
            });
        });
        DBusError error;
        dbus_error_init(&error);
        m_connection = dbus_connection_open_private(m_server->address().toUtf8().constData(), &error);
        if (!m_connection) {
            fuzz::fail("the fuzzer connects to its D-Bus server", QString::fromUtf8(error.message));
        }
        dbus_connection_set_exit_on_disconnect(m_connection, false);
        QElapsedTimer clock;
        clock.start();
        // The server's side is set up on this thread, once the handshake is done.
        while (!m_ready && clock.elapsed() < 10000) {
            dbus_connection_read_write(m_connection, 10);
            QCoreApplication::processEvents();
        }
        if (!m_ready) {
            fuzz::fail("the private D-Bus connection is set up");
        }
    }

    // Sends the message and waits for the reader's answer.
    void send(DBusMessage* message)
    {
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(m_connection, message, 10000, &error);
        if (!reply) {
            fuzz::fail("the reader answers", QString::fromUtf8(error.message));
        }
        dbus_message_unref(reply);
    }

private:
    QThread m_readerThread;
    Reader m_reader;
    std::unique_ptr<QDBusServer> m_server;
    std::optional<QDBusConnection> m_peer;
    DBusConnection* m_connection = nullptr;
    std::atomic<bool> m_ready = false;
};

// Draws types and values from the input; past its end every byte reads as 0.
class Body {
public:
    Body(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    void write(DBusMessage* message)
    {
        DBusMessageIter iter;
        dbus_message_iter_init_append(message, &iter);
        switch (next() % 3) {
        case 0:
            properties(&iter);
            break;
        case 1: {
            text(&iter, DBUS_TYPE_STRING);
            properties(&iter);
            DBusMessageIter names;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_ARRAY, "s", &names);
            for (int count = next() % 8; count > 0; --count) {
                name(&names);
            }
            dbus_message_iter_close_container(&iter, &names);
            break;
        }
        default:
            for (int count = next() % 3 + 1; count > 0; --count) {
                const QByteArray signature = type(0);
                value(&iter, signature.constData(), 0);
            }
        }
    }

private:
    static constexpr int kMaxDepth = 4;
    static constexpr int kMaxValues = 40000;

    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }

    // A signature of one complete type.
    QByteArray type(int depth)
    {
        static const char basic[] = "ybnqiuxtdsog";
        const int code = depth >= kMaxDepth ? next() % 12 : next() % 16;
        switch (code) {
        case 12:
            return "a" + type(depth + 1);
        case 13: {
            QByteArray fields = "(";
            for (int count = next() % 3 + 1; count > 0; --count) {
                fields += type(depth + 1);
            }
            return fields + ")";
        }
        case 14:
            return "v";
        case 15:
            return QByteArray("a{") + basic[next() % 12] + type(depth + 1) + "}";
        default:
            return QByteArray(1, basic[code]);
        }
    }

    int arrayLength()
    {
        const uint8_t byte = next();
        return (byte & 0x80) ? (byte & 0x7f) * 16 : byte;
    }

    void properties(DBusMessageIter* iter)
    {
        DBusMessageIter dictionary;
        dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dictionary);
        for (int count = next() % 16; count > 0 && m_values < kMaxValues; --count) {
            DBusMessageIter entry;
            dbus_message_iter_open_container(&dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            name(&entry);
            value(&entry, "v", 1);
            dbus_message_iter_close_container(&dictionary, &entry);
        }
        dbus_message_iter_close_container(iter, &dictionary);
    }

    void name(DBusMessageIter* iter)
    {
        const uint8_t pick = next();
        if (pick < 2 * kNames.size()) {
            appendString(iter, DBUS_TYPE_STRING, kNames.at(pick % kNames.size()).toUtf8());
        } else {
            text(iter, DBUS_TYPE_STRING);
        }
    }

    void appendString(DBusMessageIter* iter, int code, const QByteArray& bytes)
    {
        const char* pointer = bytes.constData();
        dbus_message_iter_append_basic(iter, code, &pointer);
    }

    // A valid text of its type: printable ASCII for a string, a well-formed path, a signature.
    void text(DBusMessageIter* iter, int code)
    {
        static const char alphabet[] = "0123456789abcdef.:-xyz_ /";
        QByteArray bytes;
        if (code == DBUS_TYPE_OBJECT_PATH) {
            for (int segments = next() % 4; segments > 0; --segments) {
                bytes += "/" + QByteArray(next() % 6 + 1, "abc_019"[next() % 7]);
            }
            bytes = bytes.isEmpty() ? QByteArray("/") : bytes;
        } else if (code == DBUS_TYPE_SIGNATURE) {
            static const char* const signatures[] = { "", "s", "as", "a{sv}", "aay", "o", "(ii)", "aa{sv}" };
            bytes = signatures[next() % 8];
        } else {
            for (int length = next() % 48; length > 0; --length) {
                bytes += alphabet[next() % (sizeof(alphabet) - 1)];
            }
        }
        appendString(iter, code, bytes);
    }

    // One value of the complete type at `signature`, `depth` containers deep; returns past
    // that type. Variants nest no deeper than the types do: D-Bus refuses a message nested
    // past 32 (a bus would never pass one on), and the connection with it.
    const char* value(DBusMessageIter* iter, const char* signature, int depth)
    {
        ++m_values;
        const char code = *signature;
        switch (code) {
        case 's':
        case 'o':
        case 'g':
            text(iter, code);
            return signature + 1;
        case 'v': {
            const QByteArray inner = m_values < kMaxValues && depth < kMaxDepth ? type(depth + 1) : QByteArray("y");
            DBusMessageIter variant;
            dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, inner.constData(), &variant);
            value(&variant, inner.constData(), depth + 1);
            dbus_message_iter_close_container(iter, &variant);
            return signature + 1;
        }
        case 'a': {
            DBusSignatureIter element;
            dbus_signature_iter_init(&element, signature + 1);
            char* elementSignature = dbus_signature_iter_get_signature(&element);
            DBusMessageIter array;
            dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, elementSignature, &array);
            const char* after = skip(signature + 1);
            for (int count = arrayLength(); count > 0 && m_values < kMaxValues; --count) {
                value(&array, signature + 1, depth + 1);
            }
            dbus_message_iter_close_container(iter, &array);
            dbus_free(elementSignature);
            return after;
        }
        case '(':
        case '{': {
            DBusMessageIter fields;
            dbus_message_iter_open_container(iter, code == '(' ? DBUS_TYPE_STRUCT : DBUS_TYPE_DICT_ENTRY, nullptr, &fields);
            const char* at = signature + 1;
            while (*at != ')' && *at != '}') {
                at = value(&fields, at, depth + 1);
            }
            dbus_message_iter_close_container(iter, &fields);
            return at + 1;
        }
        default:
            basic(iter, code);
            return signature + 1;
        }
    }

    void basic(DBusMessageIter* iter, char code)
    {
        const int size = code == 'y' || code == 'b' ? 1 : code == 'n' || code == 'q' ? 2 : code == 'i' || code == 'u' ? 4 : 8;
        quint64 bits = 0;
        for (int i = 0; i < size; ++i) {
            bits = (bits << 8) | next();
        }
        if (code == 'b') {
            bits &= 1;
        } else if (code == 'd') {
            // A finite number: the reader only passes numbers on.
            double number = double(qint64(bits)) / 1000.0;
            dbus_message_iter_append_basic(iter, DBUS_TYPE_DOUBLE, &number);
            return;
        }
        // libdbus reads the type's size from the start of the value (little-endian here).
        dbus_message_iter_append_basic(iter, code, &bits);
    }

    // Past the complete type at `signature`.
    static const char* skip(const char* signature)
    {
        DBusSignatureIter type;
        dbus_signature_iter_init(&type, signature);
        char* one = dbus_signature_iter_get_signature(&type);
        const char* after = signature + std::strlen(one);
        dbus_free(one);
        return after;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    int m_values = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Link* link = new Link;
    DBusMessage* message = dbus_message_new_method_call(nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.DBus.Properties", "GetAll");
    Body(data, size).write(message);
    link->send(message);
    dbus_message_unref(message);
    return 0;
}
