/*
 * Keeps a text document in step with a log list without building text on the main thread. Setters
 * store their value and queue one update; that update asks the coordinator for a plan, starts a
 * pool build on copies of the state, and the result comes back to the main thread to be applied.
 * Two guards stop outdated work: a shared cancel flag ends a running build early, and a version
 * number rejects one that finished anyway. The coordinator's applied fields change only together
 * with the document, so the next plan starts from what is really shown.
 */
#include "ApplicationLibrary/engine/LogTextView.h"

#include "ApplicationLibrary/engine/LogTextBuild.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>

namespace kelvra {

LogTextView::LogTextView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("kelvra.logs.text"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A long token without spaces must break somewhere, because the horizontal scroll bar is off.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    // The page's background shows through.
    viewport()->setAutoFillBackground(false);
    // The widget's font feeds fontMetrics() in isAtBottom and the document's font lays out the
    // text, so both must be the same.
    setFont(logFont());
    document()->setDocumentMargin(inset);
    document()->setDefaultFont(logFont());
    // An undo history would keep every appended and trimmed line in memory.
    document()->setUndoRedoEnabled(false);
}

// The worker holds copies only, so nothing waits for it here; the flag merely ends its work
// sooner.
LogTextView::~LogTextView()
{
    if (m_cancelBuild) {
        m_cancelBuild->store(true);
    }
}

QFont LogTextView::logFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(fontPixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

void LogTextView::setLogs(const QList<LogEntry>& logs, int generation)
{
    m_logs = logs;
    m_generation = generation;
    scheduleUpdate();
}

void LogTextView::setSearchText(const QString& searchText)
{
    if (m_searchText != searchText) {
        m_searchText = searchText;
        scheduleUpdate();
    }
}

void LogTextView::setShouldAutoScroll(bool shouldAutoScroll)
{
    m_shouldAutoScroll = shouldAutoScroll;
}

void LogTextView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        scheduleUpdate();
    }
}

// The Base colour as one number. updateText takes the contrast background from the same role, so a
// new background shows up as a new value.
QRgb LogTextView::colorHash() const
{
    return palette().color(QPalette::Base).rgba();
}

bool LogTextView::isAtBottom() const
{
    // The bar counts lines; the distance to its end in lines is measured in pixels.
    const QScrollBar* bar = verticalScrollBar();
    // At a line height of 14, three lines from the end make 42 and count as the bottom, four make
    // 56 and do not. The minimum of 1 keeps a zero height from making every position the bottom.
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    return qint64(bar->maximum() - bar->value()) * lineHeight <= bottomTolerance;
}

// Folds several setter calls in one turn into a single update that sees all the new values.
void LogTextView::scheduleUpdate()
{
    if (m_updateQueued) {
        return;
    }
    m_updateQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the update runs, so a change made during it can queue another.
        m_updateQueued = false;
        updateText();
    }, Qt::QueuedConnection);
}

void LogTextView::updateText()
{
    const QRgb hash = colorHash();
    LogUpdatePlan plan = m_coordinator.planUpdate(m_logs, m_searchText, hash, m_generation);
    if (plan.kind == LogUpdatePlan::Kind::unchanged) {
        return;
    }
    const bool rebuild = plan.kind == LogUpdatePlan::Kind::rebuild;
    // Drops any start or trim value, so the build covers the whole list.
    if (rebuild) {
        plan = LogUpdatePlan::rebuild();
    }
    if (m_cancelBuild) {
        m_cancelBuild->store(true);
    }
    // The flag alone is not enough: a build may already be finished and queued when it is set. The
    // raised version makes finish reject that one.
    const int version = ++m_coordinator.buildVersion;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancelBuild = cancelled;
    m_building = true;

    // Taken from the same list as the build's copy, so finish records the lines really built even
    // if setLogs brought others meanwhile.
    QList<QUuid> ids;
    ids.reserve(m_logs.size());
    for (const LogEntry& entry : std::as_const(m_logs)) {
        ids.append(entry.id);
    }
    // The worker may not touch the widget, so the list, palette colours and search text are copied
    // here first.
    const QList<LogEntry> logs = m_logs;
    const QFont font = logFont();
    const QColor textColor = palette().color(QPalette::Text);
    const QColor background = palette().color(QPalette::Base);
    const QString searchText = m_searchText;
    const int generation = m_generation;
    const bool autoScroll = m_shouldAutoScroll;
    const int trimCount = plan.trimCount;
    const int startIndex = plan.startIndex;
    QPointer<LogTextView> self(this);
    QThreadPool::globalInstance()->start([=] {
        std::optional<LogTextBuild> build =
            LogTextBuild::make(logs, startIndex, font, textColor, background, searchText, cancelled);
        // Only a newer update or the destructor cancels, so the building flag is rightly left
        // alone here.
        if (!build) {
            return;
        }
        // Posted to the application object because the view may be gone by now; self is tested on
        // the main thread, where widgets are destroyed.
        QMetaObject::invokeMethod(
            qApp, [=, build = std::move(*build)]() mutable {
                if (self) {
                    self->finish(version, rebuild, trimCount, ids, searchText, hash, generation, autoScroll, std::move(build));
                }
            },
            Qt::QueuedConnection);
    });
}

void LogTextView::finish(int version, bool rebuild, int trimCount, const QList<QUuid>& ids, const QString& searchText,
                         QRgb colorHash, int generation, bool autoScroll, LogTextBuild build)
{
    if (version != m_coordinator.buildVersion) {
        return;
    }
    QList<int> lengths;
    if (rebuild) {
        apply(true, 0, false, build, autoScroll);
        lengths = build.lineLengths;
    } else {
        // A single new empty line has empty text but one length of 0, and it still needs its line
        // feed; hence both are tested.
        apply(false, m_coordinator.frontLength(trimCount), !build.text.isEmpty() || !build.lineLengths.isEmpty(), build,
              autoScroll);
        // With lengths 5, 3, 8, one line trimmed and a new one of 4, this gives 3, 8, 4.
        lengths = m_coordinator.appliedLineLengths.mid(trimCount) + build.lineLengths;
    }
    m_coordinator.appliedIDs = ids;
    m_coordinator.appliedLineLengths = lengths;
    m_coordinator.appliedSearchText = searchText;
    m_coordinator.appliedColorHash = colorHash;
    m_coordinator.appliedGeneration = generation;
    m_building = false;
    m_cancelBuild.reset();
    Q_EMIT applied();
}

void LogTextView::apply(bool rebuild, qsizetype deleteCount, bool separator, const LogTextBuild& build, bool autoScroll)
{
    // Measured before the edit, which changes the scroll range.
    const bool wasAtBottom = isAtBottom();
    QTextDocument* doc = document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (rebuild) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
    } else if (deleteCount > 0) {
        // The count includes the final paragraph separator, which cannot be selected, so the
        // deletion is capped one short of it.
        const qsizetype length = doc->characterCount() - 1;
        cursor.setPosition(0);
        cursor.setPosition(int(std::min(length, deleteCount)), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    const bool appending = !build.lineLengths.isEmpty();
    if (appending) {
        QTextCharFormat plainFormat;
        plainFormat.setForeground(build.plainColor);
        const bool newLine = !rebuild && separator && doc->characterCount() > 1;
        // Maps places in the build to places in the document: after "ab" the cursor is at 2, and
        // with the joining line feed the new text begins at 3.
        const int base = cursor.position() + (newLine ? 1 : 0);
        // Plain text goes in whole between two coloured runs, line feeds included: each
        // insertion costs far more than the characters it carries.
        QString pending = newLine ? QStringLiteral("\n") : QString();
        // Marks how much of the build's text is used up. For "ab", line feed, "cde" with a run at
        // 3 of length 3, the first two pieces go in plain, then "cde" in colour, and nothing is
        // left over.
        int position = 0;
        for (const QTextLayout::FormatRange& run : build.runs) {
            pending += QStringView(build.text).mid(position, run.start - position);
            if (!pending.isEmpty()) {
                cursor.insertText(pending, plainFormat);
                pending.clear();
            }
            cursor.insertText(build.text.mid(run.start, run.length), run.format);
            position = run.start + run.length;
        }
        pending += QStringView(build.text).mid(position);
        if (!pending.isEmpty()) {
            cursor.insertText(pending, plainFormat);
        }
        QTextCharFormat highlight;
        highlight.setBackground(LogTextBuild::highlightColor());
        // Any colour of the line may vanish on the yellow; the hit is read in black.
        highlight.setForeground(QColor(Qt::black));
        for (const auto& [start, length] : build.highlights) {
            cursor.setPosition(base + start);
            cursor.setPosition(base + start + length, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(highlight);
        }
    }
    cursor.endEditBlock();
    // Following needs the setting both when the build started and now, so pausing during a build
    // holds the view still. A rebuild scrolls from any position, an append only from the bottom.
    if (m_shouldAutoScroll && autoScroll && (rebuild || wasAtBottom)) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

} // namespace kelvra
