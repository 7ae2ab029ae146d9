#pragma once
// The engine's live log as the log page shows it: the command client's buffer filtered by
// level and search text, frozen while paused, updated with only the lines that came since
// the last update, and capped (3000 filtered lines; 1000 to 1250 shown). Also writes the
// log to a file for saving or sharing. Every input (buffer, default level, chosen level,
// pause, first-batch flag, and the search text 300 ms after its last change) feeds one
// queued process(); nothing is processed before the first search text has passed.
// Main thread.

#include "Library/tunnel/LogBuffer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

namespace kelvra {

class CommandClient;
class LogViewModel;

class LogDataModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool initialLogsReceived READ initialLogsReceived NOTIFY initialLogsReceivedChanged)
    Q_PROPERTY(bool showFileExporter READ showFileExporter WRITE setShowFileExporter NOTIFY showFileExporterChanged)
    Q_PROPERTY(QUrl logFileURL READ logFileURL WRITE setLogFileURL NOTIFY logFileURLChanged)
    Q_PROPERTY(int fullProcessings READ fullProcessings NOTIFY fullProcessingsChanged)

public:
    static constexpr int filteredLimit = 3000;
    static constexpr int visibleLimit = 1000;
    static constexpr int visibleTrimAt = 1251;
    static constexpr std::chrono::milliseconds searchDelay{300};

    LogDataModel(CommandClient* commandClient, LogViewModel* viewModel, QObject* parent = nullptr);

    const QList<LogEntry>& filteredLogs() const { return m_filteredLogs; }
    const QList<LogEntry>& visibleLogs() const { return m_visibleLogs; }
    bool initialLogsReceived() const { return m_initialLogsReceived; }
    bool showFileExporter() const { return m_showFileExporter; }
    void setShowFileExporter(bool show);
    // The prepared export file; empty when there is none.
    QUrl logFileURL() const { return m_logFileURL; }
    void setLogFileURL(const QUrl& url);
    // How many times the lists were built afresh (a new level, search text, pause snapshot,
    // clear or missed lines). The text view rebuilds whenever this changes, since such a
    // list may end with a line the view already shows.
    int fullProcessings() const { return m_fullProcessings; }

    // The command client's buffer holds no line.
    bool isEmpty() const;
    bool isConnected() const;

    // Empties the list here, the client's buffer and (without waiting) the engine's log.
    void clearLogs();
    // The filtered messages as received (colour codes kept), one per line, no final line feed.
    QString logText() const;
    void copyToClipboard() const;
    // Writes logText() to a new file in the private share folder and publishes it in
    // logFileURL; a previous file goes first. A failure becomes the view model's alert.
    void prepareLogFile();
    // Deletes the prepared file (failures ignored); logFileURL stays.
    void removeLogFile();

    // The file name for `when`: the C locale and the Gregorian calendar, local time.
    static QString exportFileName(const QDateTime& when);
    // Whether `message` passes the search text: case-sensitive, canonically equivalent
    // characters equal, escape sequences counted as text.
    static bool matchesSearch(const QString& message, const QString& searchText);

    // The debounce of the search text (tests watch it).
    const QTimer& searchTimer() const { return m_searchTimer; }

Q_SIGNALS:
    void filteredLogsChanged();
    void visibleLogsChanged();
    void initialLogsReceivedChanged();
    void showFileExporterChanged();
    void logFileURLChanged();
    void fullProcessingsChanged();

private:
    void scheduleProcess();
    void process();
    bool processIncrementally(const LogBuffer& buffer, int level, const QString& searchText);
    void processFully(const LogBuffer& buffer, int level, const QString& searchText);
    bool passes(const LogEntry& entry, int level, const QString& normalizedSearch) const;
    void updateVisibleLogs();
    void appendVisibleLogs(const QList<LogEntry>& entries);
    void setFilteredLogs(QList<LogEntry> logs);
    void setVisibleLogs(QList<LogEntry> logs);

    QPointer<CommandClient> m_commandClient;
    QPointer<LogViewModel> m_viewModel;
    QList<LogEntry> m_filteredLogs;
    QList<LogEntry> m_visibleLogs;
    bool m_initialLogsReceived = false;
    bool m_showFileExporter = false;
    QUrl m_logFileURL;
    int m_fullProcessings = 0;

    QTimer m_searchTimer;
    std::optional<QString> m_debouncedSearch;
    bool m_processQueued = false;

    std::optional<LogBuffer> m_pausedLogSnapshot;
    bool m_lastPaused = false;
    bool m_hasProcessed = false;
    qint64 m_lastProcessedTotal = 0;
    quint64 m_lastProcessedClears = 0;
    std::optional<int> m_lastEffectiveLevel;
    QString m_lastSearchText;
};

} // namespace kelvra
