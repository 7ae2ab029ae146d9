#pragma once
// What kelvra-system accepts of an SSH session's options before it starts one, and how it
// reads the peer's announced host keys. Every rule here is checked again in the host, since
// the options come over the tunnel protocol from whoever holds a connection:
//   - user name and terminal type: not empty, at most kMaxNameLength characters, no leading
//     "-" (it would read as an option to a tool on the far side) and no control character;
//   - columns and rows: 1 to kMaxTerminalSide;
//   - host keys: "type base64 [comment]"; lines of unknown types or bad base64 are ignored, and
//     at least one usable key is needed (the refusal names the peer's address).

#include "Library/engine/ZovavuTailscale.h"

#include <QString>
#include <QStringList>

namespace kelvra::ZovavuTailscaleSSHCheck {

constexpr qsizetype kMaxNameLength = 256;
constexpr qint32 kMaxTerminalSide = 10000;

// Throws ZovavuCommandError (invalidArgument) with a clear text for the first rule broken.
void checkOptions(const ZovavuTailscaleSSHOptions& options);

// One announced host key, split: the key type ("ssh-ed25519") and its base64 blob.
struct HostKey {
    QString type;
    QString base64;

    bool operator==(const HostKey&) const = default;
};
// The usable keys of `lines`, in order, comments dropped.
QList<HostKey> hostKeys(const QStringList& lines);
// The host-key algorithms that verify these keys, for the key exchange to offer only them
// ("rsa-sha2-512,rsa-sha2-256" for an RSA key: OpenSSH no longer signs with SHA-1).
QString hostKeyAlgorithms(const QList<HostKey>& keys);

} // namespace kelvra::ZovavuTailscaleSSHCheck
