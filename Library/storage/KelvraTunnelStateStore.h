#pragma once
// The tunnel state shared by the application and kelvra-system, as atomically written JSON
// files in the shared directory. Each file has one writing program:
//   kelvra_tunnel_state.json   (application)  {"ownerID", "prepared", "intent"}
//   kelvra_tunnel_applied.json (kelvra-system) {"applied"}
//   kelvra_tunnel_journal.json (kelvra-system) {"lines": [...]}, at most 250, oldest first
// Every file is protected (0600) after each write. Reads go to disk, so a value written by
// the other program is seen at the next read; the change signals report writes made by
// this process. The journal is the exception: the process that appends to it keeps its
// lines in memory and rewrites the file from a writer thread of its own, so an append never
// waits for the disk; its lines come from memory there.

#include "Library/core/BackgroundFileWriter.h"
#include "Library/storage/KelvraTunnelState.h"

#include <QObject>
#include <QStringList>

#include <mutex>
#include <optional>

namespace kelvra {

class KelvraTunnelStateStore : public QObject {
    Q_OBJECT

public:
    explicit KelvraTunnelStateStore(QObject* parent = nullptr) : QObject(parent) {}

    // The one of this program (built by app/ and by kelvra-system's start).
    static KelvraTunnelStateStore& shared();

    std::optional<QString> ownerID() const;
    // Throws when the owner id is not 64 lower-case hex characters or cannot be written.
    void setOwner(const QString& ownerID);

    std::optional<KelvraPreparedProfile> prepared() const;
    void setPrepared(const KelvraPreparedProfile& profile);

    std::optional<KelvraTunnelIntent> intent() const;
    void setIntent(bool wantsRunning);

    std::optional<KelvraAppliedTunnel> applied() const;
    // kelvra-system: records what it applied (none when the tunnel stopped).
    void setApplied(const std::optional<KelvraAppliedTunnel>& applied);

    QStringList journalLines() const;
    // kelvra-system: appends one line (with its own time stamp already in it), cut to
    // JournalLine::maximumLength when longer.
    void appendJournalLine(const QString& line);

    // Drops the account's part: the prepared profile and the applied state.
    void clearAccountState();

    static constexpr int kJournalLimit = 250;
    // Waits until the journal file holds every line appended before the call.
    void flushJournal();

Q_SIGNALS:
    void ownerChanged();
    void preparedChanged();
    void appliedChanged();
    void intentChanged();

private:
    mutable std::mutex m_mutex;
    // This process's journal lines, once it has appended one.
    std::optional<QStringList> m_journal;
    BackgroundFileWriter m_journalWriter { "tunnel journal" };
};

} // namespace kelvra
