#pragma once
// The engine's log page: the live log in a text view (or what the page is waiting for),
// and a toolbar with the search switch, pause and resume, and the "Others" menu (level,
// save to the clipboard, a file or a share, clear, remote control). Reads the shared
// command client and the saved search text of the engine environment; writes the search
// text back when it goes out of sight.

#include <QPointer>
#include <QWidget>

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace kelvra {

class AlertPresenter;
class ExtensionEnvironments;
class LogExportController;
class LogTextView;
class LogViewModel;

class LogView : public QWidget {
    Q_OBJECT

public:
    explicit LogView(ExtensionEnvironments& environments, QWidget* parent = nullptr);
    ~LogView() override;

    LogViewModel* viewModel() const { return m_viewModel; }
    LogTextView* textView() const { return m_textView; }
    LogExportController* exportController() const { return m_export; }
    QMenu* othersMenu() const { return m_othersMenu; }
    // The four fixed lines of screenshot mode.
    static QStringList screenshotLines();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void buildToolbar();
    QMenu* buildOthersMenu();
    void refreshToolbar();
    void refreshSearchField();
    void refreshBody();
    void showStatus();
    void saveSearchText();

    QPointer<ExtensionEnvironments> m_environments;
    LogViewModel* m_viewModel;
    QToolBar* m_toolbar = nullptr;
    QAction* m_searchAction = nullptr;
    QAction* m_pauseAction = nullptr;
    QToolButton* m_othersButton = nullptr;
    QMenu* m_othersMenu = nullptr;
    QActionGroup* m_levels = nullptr;
    QLineEdit* m_searchField = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_status = nullptr;
    QLabel* m_statusText = nullptr;
    QProgressBar* m_progress = nullptr;
    LogTextView* m_textView = nullptr;
    LogExportController* m_export = nullptr;
};

} // namespace kelvra
