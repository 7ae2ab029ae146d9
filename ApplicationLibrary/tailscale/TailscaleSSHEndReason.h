#pragma once
// Why an SSH session to a Tailscale peer ended, and the sentence its window shows for it.

#include <QString>

#include <optional>

namespace kelvra {

struct TailscaleSSHEndReason {
    enum class Kind { exitWithCode, error, cleanExit };

    Kind kind = Kind::cleanExit;
    // exitWithCode: the remote exit status as received (negative stays negative), and the
    // signal that ended it, if any.
    qint32 exitCode = 0;
    std::optional<QString> signal;
    // error: the failure's text (may be empty).
    QString errorMessage;

    static TailscaleSSHEndReason cleanExit() { return {}; }
    static TailscaleSSHEndReason exit(qint32 code, std::optional<QString> signal)
    {
        return { Kind::exitWithCode, code, std::move(signal), {} };
    }
    static TailscaleSSHEndReason error(QString message) { return { Kind::error, 0, std::nullopt, std::move(message) }; }

    // In the system's language: "Session ended.", "Session ended (exit 3).",
    // "Session ended (exit 0, signal TERM)." or "Connection failed: " and the text.
    QString message() const;

    friend bool operator==(const TailscaleSSHEndReason& a, const TailscaleSSHEndReason& b)
    {
        if (a.kind != b.kind) {
            return false;
        }
        switch (a.kind) {
        case Kind::exitWithCode:
            return a.exitCode == b.exitCode && a.signal == b.signal;
        case Kind::error:
            return a.errorMessage == b.errorMessage;
        case Kind::cleanExit:
            return true;
        }
        return false;
    }
};

} // namespace kelvra
