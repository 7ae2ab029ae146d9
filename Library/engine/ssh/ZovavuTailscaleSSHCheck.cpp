/*
 * Checks SSH options before a session uses them and turns announced host-key lines into the forms
 * the connection needs. checkOptions throws at the first broken rule and calls hostKeys to see
 * that a usable key exists. The result of hostKeys also feeds hostKeyAlgorithms, which makes the
 * list for the key exchange. No state is kept between calls.
 */
#include "Library/engine/ssh/ZovavuTailscaleSSHCheck.h"

#include "Library/engine/ZovavuCommandError.h"

#include <libssh/libssh.h>

namespace kelvra::ZovavuTailscaleSSHCheck {
namespace {

// The text in what starts the message, as in "The user name is empty."
void checkName(const QString& value, const QString& what)
{
    // It always throws, so each test below can rely on the earlier ones having passed.
    const auto refuse = [&](const QString& why) {
        throw ZovavuCommandError(ZovavuCommandError::invalidArgument, QStringLiteral("The %1 %2.").arg(what, why));
    };
    if (value.isEmpty()) {
        refuse(QStringLiteral("is empty"));
    }
    if (value.size() > kMaxNameLength) {
        refuse(QStringLiteral("is longer than %1 characters").arg(kMaxNameLength));
    }
    if (value.startsWith(QLatin1Char('-'))) {
        refuse(QStringLiteral("must not start with \"-\""));
    }
    for (const QChar character : value) {
        if (character.category() == QChar::Other_Control || character.category() == QChar::Other_Format
            || character == QChar::LineSeparator || character == QChar::ParagraphSeparator) {
            refuse(QStringLiteral("contains a control character"));
        }
    }
}

} // namespace

void checkOptions(const ZovavuTailscaleSSHOptions& options)
{
    checkName(options.username, QStringLiteral("user name"));
    checkName(options.terminalType, QStringLiteral("terminal type"));
    // Both limits are themselves valid: 1×10000 passes, while 0×24 and 80×10001 are refused.
    if (options.columns < 1 || options.rows < 1 || options.columns > kMaxTerminalSide || options.rows > kMaxTerminalSide) {
        throw ZovavuCommandError(ZovavuCommandError::invalidArgument,
            QStringLiteral("The terminal size %1×%2 is not valid.").arg(options.columns).arg(options.rows));
    }
    if (hostKeys(options.hostKeys).isEmpty()) {
        throw ZovavuCommandError(ZovavuCommandError::invalidArgument,
            QStringLiteral("No SSH host key of %1 is known, so its identity cannot be checked.").arg(options.peerAddress));
    }
}

// A bad line is skipped without an error. The base64 is tested only for its form; whether it holds
// a key of that type shows when the connection imports it.
QList<HostKey> hostKeys(const QStringList& lines)
{
    QList<HostKey> keys;
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 2) {
            continue;
        }
        const QByteArray type = fields[0].toLatin1();
        if (ssh_key_type_from_name(type.constData()) == SSH_KEYTYPE_UNKNOWN
            || !QByteArray::fromBase64Encoding(fields[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors)) {
            continue;
        }
        keys.append({ fields[0], fields[1] });
    }
    return keys;
}

// Keeps the order of the keys and drops repeats: the types ssh-ed25519, ssh-rsa, ssh-rsa give
// "ssh-ed25519,rsa-sha2-512,rsa-sha2-256".
QString hostKeyAlgorithms(const QList<HostKey>& keys)
{
    QStringList algorithms;
    for (const HostKey& key : keys) {
        const QStringList forKey = key.type == QLatin1String("ssh-rsa")
            ? QStringList { QStringLiteral("rsa-sha2-512"), QStringLiteral("rsa-sha2-256") }
            : QStringList { key.type };
        for (const QString& algorithm : forKey) {
            if (!algorithms.contains(algorithm)) {
                algorithms.append(algorithm);
            }
        }
    }
    return algorithms.join(QLatin1Char(','));
}

} // namespace kelvra::ZovavuTailscaleSSHCheck
