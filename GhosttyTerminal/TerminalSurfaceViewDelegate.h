#pragma once
// The reports a terminal surface makes to its host: one small interface per kind of report,
// each refining the marker `TerminalSurfaceViewDelegate`. A reporter holds the host through a
// `TerminalDelegateReference` (weak) and probes it for the interface a report needs, so a
// host implements only what it wants and is never kept alive by a surface.

#include "GhosttyTerminal/TerminalGridMetrics.h"

#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace kelvra {

class TerminalSurface;

enum class TerminalProgressState { remove, set, error, indeterminate, pause };
enum class TerminalOpenURLKind { unknown, text, html };

// Why the terminal wants the user's word before clipboard text reaches the program.
enum class TerminalClipboardConfirmation {
    // A paste holding a line break or a control character, which a shell would run at once.
    unsafePaste,
    // The program asked to read the clipboard (OSC 52).
    programRead,
};

struct TerminalTextSelectionRequest {
    QString text;
    struct Range {
        qint64 location = 0;
        qint64 length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };
    std::optional<Range> anchorRange;
    QPointF sourcePoint;

    friend bool operator==(const TerminalTextSelectionRequest&, const TerminalTextSelectionRequest&) = default;
};

// The marker every delegate reference points to. Copies get their own identity.
class TerminalSurfaceViewDelegate {
public:
    TerminalSurfaceViewDelegate() : m_anchor(std::make_shared<TerminalSurfaceViewDelegate*>(this)) { }
    TerminalSurfaceViewDelegate(const TerminalSurfaceViewDelegate&) : TerminalSurfaceViewDelegate() { }
    TerminalSurfaceViewDelegate& operator=(const TerminalSurfaceViewDelegate&) { return *this; }
    virtual ~TerminalSurfaceViewDelegate() = default;

private:
    friend class TerminalDelegateReference;
    std::shared_ptr<TerminalSurfaceViewDelegate*> m_anchor;
};

// A weak reference to a delegate: empty once the delegate is destroyed. Main thread only.
class TerminalDelegateReference {
public:
    TerminalDelegateReference() = default;
    TerminalDelegateReference(TerminalSurfaceViewDelegate* delegate)
    {
        if (delegate) {
            m_anchor = delegate->m_anchor;
        }
    }

    TerminalSurfaceViewDelegate* get() const
    {
        const auto anchor = m_anchor.lock();
        return anchor ? *anchor : nullptr;
    }

    // The delegate when it is alive and implements `Interface`, else null.
    template <typename Interface>
    Interface* as() const
    {
        return dynamic_cast<Interface*>(get());
    }

    friend bool operator==(const TerminalDelegateReference& a, const TerminalDelegateReference& b)
    {
        return a.get() == b.get();
    }

private:
    std::weak_ptr<TerminalSurfaceViewDelegate*> m_anchor;
};

class TerminalSurfaceTitleDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidChangeTitle(const QString& title) = 0;
};

class TerminalSurfaceGridResizeDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidResizeGrid(const TerminalGridMetrics& metrics) = 0;
};

// Told only to a delegate without the grid-resize interface.
class TerminalSurfaceResizeDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidResize(quint16 columns, quint16 rows) = 0;
};

class TerminalSurfaceFocusDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidChangeFocus(bool focused) = 0;
};

class TerminalSurfaceBellDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidRingBell() = 0;
};

class TerminalSurfaceCloseDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidClose(bool processAlive) = 0;
};

class TerminalSurfaceProgressReportDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidReportProgress(std::optional<TerminalProgressState> state,
        std::optional<int> percent) = 0;
};

class TerminalSurfaceCommandFinishedDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceCommandDidFinish(std::optional<qint64> exitCode, quint64 durationNanos) = 0;
};

class TerminalSurfaceDesktopNotificationDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidRequestNotification(const QString& title, const QString& body) = 0;
};

class TerminalSurfaceOpenURLDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceOpenURL(const QString& url, TerminalOpenURLKind kind) = 0;
};

// `url` is absent when the pointer left the link.
class TerminalSurfaceHoverLinkDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidHoverLink(const std::optional<QString>& url) = 0;
};

class TerminalSurfacePwdDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidChangeWorkingDirectory(const QString& path) = 0;
};

// No component of the terminal layer reports it; hosts may implement it.
class TerminalSurfaceTextSelectionRequestDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidRequestTextSelection(const TerminalTextSelectionRequest& request) = 0;
};

// Attach and detach of the surface object; reported by the surface coordinator.
class TerminalSurfaceLifecycleDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceDidAttach(const std::shared_ptr<TerminalSurface>& surface) = 0;
    virtual void terminalSurfaceWillDetach() = 0;
};

// Asks the user whether clipboard text may reach the program. The host's window puts the
// question in its own words and calls `reply` once, on the main thread, possibly later; a
// host without this interface refuses every such request.
class TerminalSurfaceClipboardConfirmationDelegate : public virtual TerminalSurfaceViewDelegate {
public:
    virtual void terminalSurfaceConfirmClipboard(TerminalClipboardConfirmation reason, const QString& text,
        std::function<void(bool allowed)> reply) = 0;
};

} // namespace kelvra
