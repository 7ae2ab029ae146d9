#pragma once
// The left column of the engine window: the pages the engine's state allows, from which the
// user picks the page of the detail column. With a remote engine current, or a local tunnel
// connected, Dashboard is a section (Overview, Groups when the engine reports groups,
// Connections) above Logs, Tools and Settings; otherwise the rows are Dashboard, Logs, Tools
// and Settings; while the tunnel's configuration loads only a progress bar shows. The
// highlighted row follows the window's selection at once; the user's pick, and the fall-back
// to Dashboard when the highlighted row goes away, reach the selection on the next turn of
// the event loop. The Tools row carries the environments' badge number when it is not 0.

#include "ApplicationLibrary/engine/NavigationPage.h"
#include "ApplicationLibrary/foundation/KelvraBinding.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QListWidget;
class QProgressBar;
class QStackedWidget;

namespace kelvra {

class EngineNotifications;
class ExtensionEnvironments;
class RunningProfileStatus;

class SidebarView : public QWidget {
    Q_OBJECT

public:
    static constexpr int badgeRole = Qt::UserRole + 1;
    static constexpr int pageRole = Qt::UserRole;

    enum class Content { remote, loading, plain, profile };
    Q_ENUM(Content)

    SidebarView(KelvraBinding<NavigationPage> selection, ExtensionEnvironments& environments,
        EngineNotifications& notifications, QWidget* parent = nullptr);

    Content content() const { return m_content; }
    NavigationPage localSelection() const { return m_localSelection; }
    // The rows as shown: the header's text (no page), then each page row.
    QListWidget* list() const { return m_list; }
    QProgressBar* progress() const { return m_progress; }
    // The pages of the selectable rows, in order.
    QList<NavigationPage> pages() const;
    // Picks a row as the user would.
    void choose(NavigationPage page);

private:
    Content currentContent() const;
    bool groupsPresent() const;
    void rebuild();
    void setLocalSelection(NavigationPage page);
    void highlight();
    void fallBack();
    void fallBackLater(bool when);
    void userPicked();

    KelvraBinding<NavigationPage> m_selection;
    QPointer<ExtensionEnvironments> m_environments;
    QStackedWidget* m_stack;
    QProgressBar* m_progress;
    QListWidget* m_list;
    RunningProfileStatus* m_running;
    NavigationPage m_localSelection = NavigationPage::dashboard;
    Content m_content = Content::plain;
    bool m_hasGroups = false;
    bool m_highlighting = false;
};

} // namespace kelvra
