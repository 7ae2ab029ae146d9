#pragma once
// The engine's STUN test: the external address and round trip a STUN server sees for this
// host (RFC 5389/8489 Binding), and the NAT's mapping and filtering behaviour (RFC 5780),
// which needs a server that names its alternate address (OTHER-ADDRESS).
//
// The server is "host[:port]" ("[v6]:port" for an IPv6 literal), port 3478 by default. Each
// request is sent again after 250 ms, doubling, four times in all, and given up 1.5 s after
// the last send. The test runs on a thread of its own and reports through the handler on
// that thread (ZovavuToolTest.h); after cancel() returns no further report is delivered.
//
// Datagrams are untrusted: only an answer carrying the request's transaction id, coming
// from the address the request expects it from, counts; every attribute is checked against
// the message length, and anything malformed is dropped.

#include "Library/engine/ZovavuToolTest.h"

#include <QString>

#include <memory>
#include <optional>

namespace kelvra {

inline constexpr qint32 ZovavuSTUNPhaseBinding = 0;
inline constexpr qint32 ZovavuSTUNPhaseNATMapping = 1;
inline constexpr qint32 ZovavuSTUNPhaseNATFiltering = 2;
inline constexpr qint32 ZovavuSTUNPhaseDone = 3;

// Mapping and filtering behaviour; 0 while unknown.
inline constexpr qint32 ZovavuNATMappingEndpointIndependent = 1;
inline constexpr qint32 ZovavuNATMappingAddressDependent = 2;
inline constexpr qint32 ZovavuNATMappingAddressAndPortDependent = 3;
inline constexpr qint32 ZovavuNATFilteringEndpointIndependent = 1;
inline constexpr qint32 ZovavuNATFilteringAddressDependent = 2;
inline constexpr qint32 ZovavuNATFilteringAddressAndPortDependent = 3;

// The STUN server the test uses by default: the setting KELVRA_STUN_SERVER, empty when it is
// not set.
QString ZovavuSTUNDefaultServer();
// "Endpoint Independent", "Address Dependent", "Address and Port Dependent"; "Unknown" otherwise.
QString ZovavuFormatNATMapping(qint32 mapping);
QString ZovavuFormatNATFiltering(qint32 filtering);

struct ZovavuSTUNTestResult {
    QString externalAddr; // "address:port" as the server saw it
    qint32 latencyMs = 0;
    qint32 natMapping = 0;
    qint32 natFiltering = 0;
    bool natTypeSupported = false;

    bool operator==(const ZovavuSTUNTestResult&) const = default;
};

struct ZovavuSTUNTestProgress {
    qint32 phase = ZovavuSTUNPhaseBinding;
    QString externalAddr;
    qint32 latencyMs = 0;
    qint32 natMapping = 0;
    qint32 natFiltering = 0;

    bool operator==(const ZovavuSTUNTestProgress&) const = default;
};

using ZovavuSTUNTestHandler = ZovavuToolTestHandler<ZovavuSTUNTestProgress, ZovavuSTUNTestResult>;

class ZovavuSTUNTest : public ZovavuToolTest {
public:
    ZovavuSTUNTest() = default;

    // Returns at once; a second start on the same object is refused with an error report.
    void start(const QString& server, std::shared_ptr<ZovavuSTUNTestHandler> handler);
};

std::shared_ptr<ZovavuSTUNTest> ZovavuNewSTUNTest();

} // namespace kelvra
