#pragma once
// The state tailscaled reports for an endpoint: the daemon's word, shown as it comes, and
// the state the pages act on, read from that word once when the status is decoded. The
// comparison is exact: "running" is no known state.

#include <QString>

namespace kelvra {

class ZovavuTailscaleBackendState {
public:
    enum class Kind { noState, inUseOtherUser, needsLogin, needsMachineAuth, stopped, starting, running, unknown };

    ZovavuTailscaleBackendState() = default;
    static ZovavuTailscaleBackendState fromText(QString text);

    Kind kind() const { return m_kind; }
    // The daemon's own word, empty when it sent none.
    const QString& text() const { return m_text; }

    bool operator==(const ZovavuTailscaleBackendState&) const = default;

private:
    Kind m_kind = Kind::unknown;
    QString m_text;
};

} // namespace kelvra
