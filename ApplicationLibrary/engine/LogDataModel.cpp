/*
 * Filters the client's log buffer into two lists, the filtered lines and the newest of them for
 * display. Signals from the client and the view model, and the search timer, go through
 * scheduleProcess(), which queues a single process() run. That run picks the live buffer or the
 * pause snapshot, then adds the new lines when level and search text are unchanged, or builds the
 * lists again. The m_last members record what the lists were built from, and adding lines gives
 * the right result only while they match. Copying and exporting take the filtered list.
 */
#include "ApplicationLibrary/engine/LogDataModel.h"

#include "ApplicationLibrary/engine/LogViewModel.h"
#include "Library/core/AtomicFile.h"
#include "Library/core/KelvraProtectedFile.h"
#include "Library/core/SystemLog.h"
#include "Library/storage/Profile.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>

namespace kelvra {

namespace {

const SystemLog kLogDataModelLog("LogDataModel");

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// ASCII text is already in normal form C, so it skips the normalisation. Both sides of a
// comparison must go through here, or an accented letter stored as one character would not match
// the same letter followed by a combining accent.
QString canonical(const QString& text)
{
    return isAscii(text) ? text : text.normalized(QString::NormalizationForm_C);
}

// Fire and forget: the engine's own log is cleared when it can be; nobody waits for it.
// `client` streams the log shown, so its engine is the one to clear.
QCoro::Task<void> clearEngineLog(CommandClient* client)
{
    try {
        co_await client->standaloneClient()->clearLogs();
    } catch (...) {
        kLogDataModelLog.debug(QStringLiteral("the engine's log was not cleared"));
    }
}

QList<LogEntry> tail(const QList<LogEntry>& list, qsizetype count)
{
    return list.size() <= count ? list : list.mid(list.size() - count);
}

} // namespace

LogDataModel::LogDataModel(CommandClient* commandClient, LogViewModel* viewModel, QObject* parent)
    : QObject(parent)
    , m_commandClient(commandClient)
    , m_viewModel(viewModel)
{
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(searchDelay);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] {
        m_debouncedSearch = m_viewModel ? m_viewModel->searchText() : QString();
        scheduleProcess();
    });
    if (commandClient) {
        connect(commandClient, &CommandClient::logListChanged, this, &LogDataModel::scheduleProcess);
        connect(commandClient, &CommandClient::defaultLogLevelChanged, this, &LogDataModel::scheduleProcess);
        connect(commandClient, &CommandClient::initialLogsReceivedChanged, this, &LogDataModel::scheduleProcess);
    }
    if (viewModel) {
        connect(viewModel, &LogViewModel::selectedLogLevelChanged, this, &LogDataModel::scheduleProcess);
        connect(viewModel, &LogViewModel::isPausedChanged, this, &LogDataModel::scheduleProcess);
        // start() restarts a running timer, so typing on puts the search off and just the last
        // text gets through.
        connect(viewModel, &LogViewModel::searchTextChanged, &m_searchTimer, qOverload<>(&QTimer::start));
    }
    // The search text's first value passes after the same delay as every later one.
    m_searchTimer.start();
}

void LogDataModel::setShowFileExporter(bool show)
{
    if (m_showFileExporter != show) {
        m_showFileExporter = show;
        Q_EMIT showFileExporterChanged();
    }
}

void LogDataModel::setLogFileURL(const QUrl& url)
{
    if (m_logFileURL != url) {
        m_logFileURL = url;
        Q_EMIT logFileURLChanged();
    }
}

// Looks at the client's buffer, not at the filtered list, so it can be false while the filters
// hide every line. A client that is gone counts as empty.
bool LogDataModel::isEmpty() const
{
    return !m_commandClient || m_commandClient->logList().entries.isEmpty();
}

bool LogDataModel::isConnected() const
{
    return m_commandClient && m_commandClient->isConnected();
}

void LogDataModel::scheduleProcess()
{
    if (m_processQueued) {
        return;
    }
    // Several signals in one turn of the event loop lead to one run. The flag is cleared before
    // process(), so a change signalled during the run queues another instead of being lost.
    m_processQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_processQueued = false;
        process();
    }, Qt::QueuedConnection);
}

void LogDataModel::process()
{
    if (!m_commandClient || !m_viewModel || !m_debouncedSearch) {
        return;
    }
    const bool firstBatch = m_commandClient->initialLogsReceived();
    if (firstBatch != m_initialLogsReceived) {
        m_initialLogsReceived = firstBatch;
        Q_EMIT initialLogsReceivedChanged();
    }
    const int level = m_viewModel->selectedLogLevel().value_or(m_commandClient->defaultLogLevel());
    const bool paused = m_viewModel->isPaused();
    // The snapshot is taken once, when the pause begins. While it is in use its total does not
    // move, so later signals find a difference of zero. After the pause the lines that came
    // meanwhile count as new ones.
    if (paused && !m_lastPaused) {
        m_pausedLogSnapshot = m_commandClient->logList();
    } else if (!paused && m_lastPaused) {
        m_pausedLogSnapshot.reset();
    }
    m_lastPaused = paused;
    const LogBuffer buffer = m_pausedLogSnapshot ? *m_pausedLogSnapshot : m_commandClient->logList();
    const QString& searchText = *m_debouncedSearch;
    if (m_hasProcessed && m_lastEffectiveLevel == level && m_lastSearchText == searchText &&
        processIncrementally(buffer, level, searchText)) {
        return;
    }
    processFully(buffer, level, searchText);
}

bool LogDataModel::processIncrementally(const LogBuffer& buffer, int level, const QString& searchText)
{
    // An emptied buffer (another engine, the engine's own clear) continues nothing shown.
    if (buffer.clears != m_lastProcessedClears) {
        return false;
    }
    // With a last total of 500, a total of 503 now and 300 entries, the lines at indexes 297 to
    // 299 are new. A difference above the number of entries means some lines have left the buffer
    // unseen, and a negative one that the count went back; both need a full pass.
    const qint64 difference = buffer.totalCount - m_lastProcessedTotal;
    if (difference == 0) {
        return true;
    }
    if (difference < 0 || difference > buffer.entries.size()) {
        return false;
    }
    // Recorded before filtering, so lines that do not pass the filter are not looked at again.
    m_lastProcessedTotal = buffer.totalCount;
    const QString needle = canonical(searchText);
    QList<LogEntry> added;
    for (qsizetype i = buffer.entries.size() - difference; i < buffer.entries.size(); ++i) {
        if (passes(buffer.entries[i], level, needle)) {
            added.append(buffer.entries[i]);
        }
    }
    if (added.isEmpty()) {
        return true;
    }
    QList<LogEntry> filtered = m_filteredLogs + added;
    setFilteredLogs(tail(filtered, filteredLimit));
    appendVisibleLogs(added);
    return true;
}

void LogDataModel::processFully(const LogBuffer& buffer, int level, const QString& searchText)
{
    const QString needle = canonical(searchText);
    QList<LogEntry> filtered;
    for (const LogEntry& entry : buffer.entries) {
        if (passes(entry, level, needle)) {
            filtered.append(entry);
        }
    }
    m_hasProcessed = true;
    m_lastProcessedTotal = buffer.totalCount;
    m_lastProcessedClears = buffer.clears;
    m_lastEffectiveLevel = level;
    m_lastSearchText = searchText;
    // Counted before the lists are published, so whoever reads them reads the new count.
    ++m_fullProcessings;
    setFilteredLogs(std::move(filtered));
    updateVisibleLogs();
    Q_EMIT fullProcessingsChanged();
}

bool LogDataModel::matchesSearch(const QString& message, const QString& searchText)
{
    return searchText.isEmpty() || canonical(message).contains(canonical(searchText));
}

// With level 4 chosen, entries of 4 and below can pass and 5 does not. `normalizedSearch` has to
// be canonical already, which saves normalising it again for every line.
bool LogDataModel::passes(const LogEntry& entry, int level, const QString& normalizedSearch) const
{
    if (entry.level > level) {
        return false;
    }
    return normalizedSearch.isEmpty() || canonical(entry.message).contains(normalizedSearch);
}

void LogDataModel::updateVisibleLogs()
{
    setVisibleLogs(tail(m_filteredLogs, visibleLimit));
}

void LogDataModel::appendVisibleLogs(const QList<LogEntry>& entries)
{
    // With 1240 lines shown, ten more make 1250 and stay; one further line makes 1251, and the
    // list is cut to its newest 1000.
    QList<LogEntry> visible = m_visibleLogs + entries;
    // Trimmed by a quarter at once, not by a line at every update.
    if (visible.size() >= visibleTrimAt) {
        visible = tail(visible, visibleLimit);
    }
    setVisibleLogs(std::move(visible));
}

void LogDataModel::setFilteredLogs(QList<LogEntry> logs)
{
    m_filteredLogs = std::move(logs);
    Q_EMIT filteredLogsChanged();
}

void LogDataModel::setVisibleLogs(QList<LogEntry> logs)
{
    m_visibleLogs = std::move(logs);
    Q_EMIT visibleLogsChanged();
}

// Goes back to the state before the first run: with m_hasProcessed false, the next process()
// builds the lists afresh. setPaused(false) can signal from in here, but the run it causes is
// queued and so starts after this method has returned. The count goes up before the empty lists
// are published, as in processFully().
void LogDataModel::clearLogs()
{
    if (m_viewModel) {
        m_viewModel->setPaused(false);
    }
    m_pausedLogSnapshot.reset();
    m_lastPaused = false;
    m_hasProcessed = false;
    m_lastProcessedTotal = 0;
    m_lastEffectiveLevel.reset();
    m_lastSearchText.clear();
    ++m_fullProcessings;
    setFilteredLogs({});
    setVisibleLogs({});
    Q_EMIT fullProcessingsChanged();
    if (m_commandClient) {
        m_commandClient->clearLogs();
        clearEngineLog(m_commandClient);
    }
}

// Joins the filtered list, not the shorter visible one, so a copy or export can hold more lines
// than the page.
QString LogDataModel::logText() const
{
    QStringList messages;
    messages.reserve(m_filteredLogs.size());
    for (const LogEntry& entry : m_filteredLogs) {
        messages.append(entry.message);
    }
    return messages.join(QLatin1Char('\n'));
}

void LogDataModel::copyToClipboard() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(logText());
}

QString LogDataModel::exportFileName(const QDateTime& when)
{
    return QStringLiteral("logs-") + QLocale::c().toString(when.toLocalTime(), QStringLiteral("yyyy-MM-dd-HH:mm:ss")) +
           QStringLiteral(".txt");
}

void LogDataModel::prepareLogFile()
{
    removeLogFile();
    const QString text = logText();
    try {
        const QString path = QDir(Profile::shareDirectory()).filePath(exportFileName(QDateTime::currentDateTime()));
        // The URL is published last: a slot that reacts to it finds the file written and
        // protected, and a step that throws leads to the alert instead.
        AtomicFile::write(path, text.toUtf8());
        // The log can name servers and addresses: only the user reads it.
        KelvraProtectedFile::protect(path);
        setLogFileURL(QUrl::fromLocalFile(path));
    } catch (...) {
        if (m_viewModel) {
            m_viewModel->presentError(std::current_exception(), QStringLiteral("prepare log file"));
        }
    }
}

void LogDataModel::removeLogFile()
{
    // An empty URL is not a local file, so nothing is deleted while no file has been published.
    if (m_logFileURL.isLocalFile()) {
        QFile::remove(m_logFileURL.toLocalFile());
    }
}

} // namespace kelvra
