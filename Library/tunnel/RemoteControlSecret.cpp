#include "Library/tunnel/RemoteControlSecret.h"

#include "Library/storage/SecretStore.h"
#include "Library/tunnel/RemoteControlSettings.h"

#include <QRandomGenerator>
#include <QSet>

#include <array>

namespace kelvra::RemoteControlSecret {

std::optional<QString> weakness(const QByteArray& secret)
{
    // Anyone who reaches the port may guess; the listener slows guessing down, and a secret
    // of this length and variety keeps it hopeless.
    const QList<uint> characters = QString::fromUtf8(secret).toUcs4();
    const auto different = QSet<uint>(characters.begin(), characters.end()).size();
    if (characters.size() < kMinimumCharacters || different < kMinimumDifferentCharacters) {
        return QStringLiteral("The secret is too weak: it needs at least %1 characters, at least %2 of them different. "
                              "kelvra-system --generate-remote-control-secret makes and stores a strong one.")
            .arg(kMinimumCharacters)
            .arg(kMinimumDifferentCharacters);
    }
    return std::nullopt;
}

bool storedSecretIsWeak(SecretStore& secrets)
{
    if (RemoteControlSettings::listenAddress().isEmpty()) {
        return false;
    }
    const auto stored = secrets.read(RemoteControlSettings::secretService(), RemoteControlSettings::secretAccount());
    return stored.status == SecretStore::Status::ok && weakness(stored.data).has_value();
}

QByteArray generate()
{
    std::array<quint32, 8> words {};
    // system(): the operating system's cryptographically secure source.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof words))
        .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace kelvra::RemoteControlSecret
