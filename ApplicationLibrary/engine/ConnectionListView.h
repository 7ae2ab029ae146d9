#pragma once
// The connections page of the engine window: its own command client streams the engine's
// connections while the page is shown; the page shows "Loading...", "Empty connections" or
// the list of connection cards, a search field on demand, and a toolbar with "Search" and a
// menu of the state filter, the sort order and "Close All Connections". A click on a card
// opens its details in the navigation stack around the page; "Close" in an active card's
// context menu closes that connection. The search text outlives the page in
// ExtensionEnvironments. Main thread.

#include "ApplicationLibrary/engine/ConnectionRowActions.h"

#include <QPointer>
#include <QWidget>

class QActionGroup;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace kelvra {

class CommandClient;
class ConnectionListModel;
class ConnectionListViewModel;
class ExtensionEnvironments;

class ConnectionListView : public QWidget {
    Q_OBJECT

public:
    explicit ConnectionListView(ExtensionEnvironments& environments, QWidget* parent = nullptr);
    ~ConnectionListView() override;

    ConnectionListViewModel& model() const { return *m_model; }
    CommandClient& commandClient() const { return *m_client; }
    ConnectionListModel& listModel() const { return *m_listModel; }
    QListView* list() const { return m_list; }
    // The menu of the toolbar's "…" button.
    QMenu* menu() const { return m_menu; }
    // The context menu a card at `row` offers (empty for a closed connection).
    QMenu* contextMenu(int row);
    // Opens the details page of the card at `row`.
    void openDetails(int row);
    // Asks the engine to close one connection; a failure becomes the rows' alert.
    void closeConnection(const QString& id);
    // The alerts of the cards' close actions.
    ConnectionRowActions& rowActions() const { return *m_rowActions; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildToolbar();
    void buildMenu();
    void refresh();
    void refreshMenu();
    void refreshClient();
    void refreshTexts();

    ExtensionEnvironments& m_environments;
    ConnectionListViewModel* m_model;
    CommandClient* m_client;
    ConnectionRowActions* m_rowActions;
    ConnectionListModel* m_listModel;
    QToolButton* m_searchButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_stateMenu = nullptr;
    QMenu* m_sortMenu = nullptr;
    QAction* m_closeAll = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_loading = nullptr;
    QLabel* m_empty = nullptr;
    QListView* m_list = nullptr;
    QPointer<QMenu> m_contextMenu;
};

} // namespace kelvra
