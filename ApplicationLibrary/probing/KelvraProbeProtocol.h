#pragma once
// What the probe parent and the probe child agree on: the command-line switch, the request
// on the child's standard input, the frames (one JSON object per line) on its standard
// output, the size limits and the exit codes.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstring>
#include <optional>

namespace kelvra::KelvraEncryptedProfileProbe {

// The one argument that turns the application's executable into the probe child.
inline constexpr char childSwitch[] = "--kelvra-encrypted-profile-probe-v1";

// True exactly when the argument vector is the program and the probe switch.
inline bool isProbeChildInvocation(int argc, const char* const* argv)
{
    return argc == 2 && argv && argv[1] && std::strcmp(argv[1], childSwitch) == 0;
}

inline constexpr qsizetype maximumRequestBytes = 524288;
inline constexpr qsizetype inputPieceBytes = 16384;
inline constexpr qsizetype maximumOutputBytes = 262144;
inline constexpr qsizetype outputPieceBytes = 4096;
inline constexpr qsizetype maximumProfiles = 128;
inline constexpr qsizetype maximumIdBytes = 128;
inline constexpr qsizetype maximumUriBytes = 16384;
inline constexpr qint64 maximumMilliseconds = 120000;

// The BSD sysexits values the child ends with.
enum ExitCode {
    exitMeasured = 0,
    exitUsage = 64,    // unreadable, oversized, undecodable or invalid request
    exitSoftware = 70, // no change into the working directory, or engine set-up failed
    exitTempFail = 75, // the measurement did not finish in time
};

struct Profile {
    QString id;
    QString name; // the server's country name
    QString uri;  // the VLESS link
    std::optional<QString> country;

    bool operator==(const Profile&) const = default;
};

struct Request {
    qint64 version = 1;
    QString directory;
    QString interfaceName;
    QList<Profile> profiles;

    bool operator==(const Request&) const = default;
};

struct Frame {
    QString id;
    std::optional<qint64> milliseconds;
    QString status;

    bool operator==(const Frame&) const = default;
};

// Compact JSON; absent optional members are left out. Throws when a text cannot be
// written as UTF-8.
QByteArray encodeRequest(const Request& request);
QByteArray encodeFrame(const Frame& frame);

// Unknown members are ignored and null reads as absent; none when the bytes are not JSON
// of the record's shape.
std::optional<Request> decodeRequest(QByteArrayView bytes);
std::optional<Frame> decodeFrame(QByteArrayView bytes);

// The status rule a frame must meet to count: "authenticated_https" with 0 to 120000
// milliseconds, or "authenticated_probe_failed" or a "probe_unmeasured_" reason without.
bool hasAcceptableStatus(const Frame& frame);

} // namespace kelvra::KelvraEncryptedProfileProbe
