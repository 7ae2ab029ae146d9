#pragma once
// How soon a remote peer's secret may be checked after wrong ones. Each address (as
// RemoteControlPeers counts them) and the listener as a whole keep their failures: after a
// failure the next check of that address waits a delay that doubles with every further
// failure up to a ceiling, and so, once the listener as a whole has let some failures pass,
// does the next check of every address that has failed too: many guessing addresses
// together are slowed beyond their own delays. An address without failures is never slowed,
// whatever others do. A right secret clears its address's failures; failures are forgotten
// after a quiet while. Plain bookkeeping with the time passed in: the gate holds each check
// until it is allowed. Main thread.

#include <QHash>
#include <QString>

#include <chrono>

namespace kelvra {

class RemoteControlFailureLimit {
public:
    using Clock = std::chrono::steady_clock;

    struct Policy {
        // Failures that cost no delay yet.
        int freeFailures = 0;
        // The delay after the first failure past the free ones; each further one doubles it.
        std::chrono::milliseconds firstDelay { 0 };
        std::chrono::milliseconds maximumDelay { 0 };
        // Failures are forgotten once none came for this long.
        std::chrono::milliseconds forgetAfter { 0 };

        bool operator==(const Policy&) const = default;
    };

    static constexpr Policy kPerAddress { 0, std::chrono::seconds(1), std::chrono::seconds(60), std::chrono::minutes(15) };
    static constexpr Policy kInAll { 20, std::chrono::milliseconds(100), std::chrono::seconds(5), std::chrono::minutes(15) };

    RemoteControlFailureLimit(Policy perAddress = kPerAddress, Policy inAll = kInAll);

    // The earliest moment a secret from `address` may be checked: `now` or later.
    Clock::time_point allowedAt(const QString& address, Clock::time_point now) const;
    // Whether failures of `address` are still remembered.
    bool hasFailures(const QString& address, Clock::time_point now) const;
    void failed(const QString& address, Clock::time_point now);
    void succeeded(const QString& address);

    // Addresses with failures still remembered (at most one entry per failure the whole
    // listener let through in the forget time).
    int rememberedAddresses() const { return int(m_addresses.size()); }

private:
    struct Record {
        int failures = 0;
        Clock::time_point lastFailure;
        Clock::time_point next;
    };

    static Clock::duration delayAfter(const Policy& policy, int failures);
    static bool forgotten(const Policy& policy, const Record& record, Clock::time_point now);
    static void count(const Policy& policy, Record& record, Clock::time_point now);

    Policy m_perAddress;
    Policy m_inAll;
    QHash<QString, Record> m_addresses;
    Record m_all;
};

} // namespace kelvra
