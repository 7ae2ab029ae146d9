#pragma once
// What asking the running tunnel host for a latency probe came to: its answer; inactive (no
// connected host could be asked, so the application measures itself); or failed (the host
// was asked and the request failed, which ends the measurement).

#include "Library/tunnel/KelvraLatencyProbe.h"

#include <QObject>

#include <optional>

namespace kelvra {

class ExtensionProbeState {
    Q_GADGET

public:
    enum class Kind {
        response,
        inactive,
        failed,
    };
    Q_ENUM(Kind)

    static ExtensionProbeState answered(KelvraLatencyProbeResponse response) { return { Kind::response, std::move(response) }; }
    static ExtensionProbeState inactive() { return { Kind::inactive, std::nullopt }; }
    static ExtensionProbeState failed() { return { Kind::failed, std::nullopt }; }

    Kind kind() const { return m_kind; }
    // Present exactly for Kind::response.
    const std::optional<KelvraLatencyProbeResponse>& response() const { return m_response; }

    bool operator==(const ExtensionProbeState&) const = default;

private:
    ExtensionProbeState(Kind kind, std::optional<KelvraLatencyProbeResponse> response)
        : m_kind(kind), m_response(std::move(response))
    {
    }

    Kind m_kind;
    std::optional<KelvraLatencyProbeResponse> m_response;
};

} // namespace kelvra
