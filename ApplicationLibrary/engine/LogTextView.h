#pragma once
// The engine's log as one read-only, selectable, wrapping text: coloured from the lines'
// colour codes, the search text highlighted, following the end while the user stays at
// the bottom. Styled text is built on the thread pool and applied on the main thread only
// while its build is the newest; a steady log costs a small build of the new lines and a
// deletion at the front. A new list generation (the data model built its list afresh), a
// new search text or a palette change rebuilds everything.

#include "ApplicationLibrary/engine/LogCoordinator.h"
#include "Library/tunnel/LogBuffer.h"

#include <QPlainTextEdit>

#include <atomic>
#include <memory>

namespace kelvra {

struct LogTextBuild;

class LogTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int inset = 16;
    static constexpr int fontPixelSize = 11;
    // Within this distance of the end the view counts as at the bottom and follows it.
    static constexpr int bottomTolerance = 44;

    explicit LogTextView(QWidget* parent = nullptr);
    ~LogTextView() override;

    void setLogs(const QList<LogEntry>& logs, int generation);
    void setSearchText(const QString& searchText);
    void setShouldAutoScroll(bool shouldAutoScroll);
    bool shouldAutoScroll() const { return m_shouldAutoScroll; }

    const LogCoordinator& coordinator() const { return m_coordinator; }
    // A build runs or waits to be applied.
    bool isBuilding() const { return m_building; }
    bool isAtBottom() const;
    static QFont logFont();

Q_SIGNALS:
    // A build reached the text (tests and benchmarks wait for it).
    void applied();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleUpdate();
    void updateText();
    void finish(int version, bool rebuild, int trimCount, const QList<QUuid>& ids, const QString& searchText, QRgb colorHash,
                int generation, bool autoScroll, LogTextBuild build);
    void apply(bool rebuild, qsizetype deleteCount, bool separator, const LogTextBuild& build, bool autoScroll);
    QRgb colorHash() const;

    QList<LogEntry> m_logs;
    int m_generation = 0;
    QString m_searchText;
    bool m_shouldAutoScroll = true;
    bool m_updateQueued = false;
    bool m_building = false;
    LogCoordinator m_coordinator;
    std::shared_ptr<std::atomic_bool> m_cancelBuild;
};

} // namespace kelvra
