/*
 * Wires the connections page together from widgets, a view model, a list model and a command
 * client. A report goes from the client to the view model, which filters it by the search text,
 * and on to the list model, which updates the rows. Choices go the other way: a menu option sets
 * the view model, whose change signal passes the filter or sort to the client. The show and hide
 * events start and stop the client and the loading of stored choices, and carry the search text
 * over through the environments.
 */
#include "ApplicationLibrary/engine/ConnectionListView.h"

#include "ApplicationLibrary/engine/ConnectionDetailsView.h"
#include "ApplicationLibrary/engine/ConnectionListModel.h"
#include "ApplicationLibrary/engine/ConnectionListViewModel.h"
#include "ApplicationLibrary/engine/ConnectionRowActions.h"
#include "ApplicationLibrary/engine/ConnectionRowDelegate.h"
#include "ApplicationLibrary/engine/EnginePageText.h"
#include "ApplicationLibrary/engine/EngineWords.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

using W = EngineWords;

// Engine names shown as they come; "&" would otherwise make a mnemonic.
QString menuText(const QString& name) { return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace

// The initialisers run in the order the header declares the members, so m_client exists when
// m_rowActions takes it.
ConnectionListView::ConnectionListView(ExtensionEnvironments& environments, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_model(new ConnectionListViewModel(&environments.commandTarget(), this))
    , m_client(new CommandClient({ CommandClient::ConnectionType::connections }, 3000, &environments.commandTarget(), this))
    , m_rowActions(new ConnectionRowActions(m_client, this))
    , m_listModel(new ConnectionListModel(this))
{
    setObjectName(QStringLiteral("kelvra.connections"));

    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("kelvra.connections.search"));
    m_search->setClearButtonEnabled(true);
    // textEdited fires for typing but not for setText(), so text the model puts into the field
    // does not come back as an edit.
    connect(m_search, &QLineEdit::textEdited, m_model, &ConnectionListViewModel::setSearchText);
    // Escape works only while the field has the focus, which is when the search is showing, so the
    // toggle closes it and clears the text.
    auto* dismiss = new QShortcut(QKeySequence(Qt::Key_Escape), m_search, nullptr, nullptr, Qt::WidgetShortcut);
    connect(dismiss, &QShortcut::activated, m_model, &ConnectionListViewModel::toggleSearch);

    m_loading = centredPageText("kelvra.connections.loading");
    m_empty = centredPageText("kelvra.connections.empty");
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("kelvra.connections.list"));
    m_list->setModel(m_listModel);
    m_list->setItemDelegate(new ConnectionRowDelegate(m_list));
    // The view measures one row and uses its size for the rest, so the delegate has to give all
    // rows the same size.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { openDetails(index.row()); });
    // The position is in viewport coordinates, which suits indexAt() and is why the viewport maps
    // it to the screen. A request beside the rows or on a closed connection opens nothing.
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        const QModelIndex index = m_list->indexAt(position);
        QMenu* menu = index.isValid() ? contextMenu(index.row()) : nullptr;
        if (menu && !menu->isEmpty()) {
            // popup() returns at once, so the menu has to outlive this handler; m_contextMenu
            // keeps track of it until the next one is made.
            menu->popup(m_list->viewport()->mapToGlobal(position));
        }
    });

    m_content = new QStackedWidget;
    m_content->addWidget(m_loading);
    m_content->addWidget(m_empty);
    m_content->addWidget(m_list);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildToolbar());
    layout->addWidget(m_search);
    layout->addWidget(m_content, 1);

    connect(m_model, &ConnectionListViewModel::filteredConnectionsChanged, this,
        [this] { m_listModel->setConnections(m_model->filteredConnections()); });
    connect(m_model, &ConnectionListViewModel::connectionsChanged, this, &ConnectionListView::refresh);
    connect(m_model, &BaseViewModel::isLoadingChanged, this, &ConnectionListView::refresh);
    connect(m_model, &ConnectionListViewModel::isSearchingChanged, this, [this] {
        // refresh() shows the field before it is given the focus.
        refresh();
        if (m_model->isSearching()) {
            m_search->setFocus();
        }
    });
    connect(m_model, &ConnectionListViewModel::searchTextChanged, this, [this] {
        // While the user types, both texts already agree; setting the text again would move the
        // cursor to the end.
        if (m_search->text() != m_model->searchText()) {
            m_search->setText(m_model->searchText());
        }
    });
    // The engine applies filter and sort; only a change is sent, followed by a refresh.
    connect(m_model, &ConnectionListViewModel::connectionStateFilterChanged, this, [this] {
        m_client->setConnectionStateFilter(m_model->connectionStateFilter());
        refreshClient();
        refreshMenu();
    });
    connect(m_model, &ConnectionListViewModel::connectionSortChanged, this, [this] {
        m_client->setConnectionSort(m_model->connectionSort());
        refreshClient();
        refreshMenu();
    });
    // Each report reaches the model after the client's own signal has finished.
    connect(m_client, &CommandClient::connectionsChanged, this, [this] {
        // update is a copy taken when the signal arrives, so each queued call delivers its own
        // report even if the client holds a newer one by then. With the page as context, calls
        // still waiting are dropped when it is destroyed.
        QMetaObject::invokeMethod(this, [this, update = m_client->connections()] { m_model->setConnections(update); },
            Qt::QueuedConnection);
    });

    AlertPresenter::attach(this, m_model);
    AlertPresenter::attach(this, m_rowActions);
    // The signals report only changes, so the first texts and the loading page are set here.
    refreshTexts();
    refresh();
}

ConnectionListView::~ConnectionListView() = default;

QWidget* ConnectionListView::buildToolbar()
{
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("kelvra.connections.toolbar"));
    m_searchButton = new QToolButton;
    m_searchButton->setObjectName(QStringLiteral("kelvra.connections.searchButton"));
    m_searchButton->setIcon(KelvraIcons::icon(QStringLiteral("magnifyingglass")));
    m_searchButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_searchButton->setAutoRaise(true);
    connect(m_searchButton, &QToolButton::clicked, m_model, &ConnectionListViewModel::toggleSearch);

    buildMenu();
    m_menuButton = new QToolButton;
    m_menuButton->setObjectName(QStringLiteral("kelvra.connections.menuButton"));
    m_menuButton->setIcon(KelvraIcons::icon(QStringLiteral("ellipsis.circle")));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setAutoRaise(true);
    m_menuButton->setMenu(m_menu);

    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(m_searchButton);
    row->addWidget(m_menuButton);
    return bar;
}

// Titles stay empty until refreshTexts(). Each option's object name ends in its enum value, by
// which refreshMenu() finds the option to check, so the two methods have to agree on the names.
void ConnectionListView::buildMenu()
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("kelvra.connections.menu"));
    m_stateMenu = m_menu->addMenu(QString());
    m_stateMenu->setObjectName(QStringLiteral("kelvra.connections.state"));
    // An action group is exclusive by default, so checking one option unchecks the one before.
    auto* states = new QActionGroup(m_stateMenu);
    for (const ConnectionStateFilter filter : allConnectionStateFilters()) {
        QAction* option = m_stateMenu->addAction(menuText(connectionStateFilterName(filter)));
        option->setObjectName(QStringLiteral("kelvra.connections.state.") + QString::number(int(filter)));
        option->setCheckable(true);
        option->setActionGroup(states);
        connect(option, &QAction::triggered, m_model, [this, filter] {
            // The setter writes to the preferences even when nothing changes, so choosing the
            // current option again stops here. setChecked() does not send triggered, so
            // refreshMenu() causes no call to this handler.
            if (m_model->connectionStateFilter() != filter) {
                m_model->setConnectionStateFilter(filter);
            }
        });
    }
    m_sortMenu = m_menu->addMenu(QString());
    m_sortMenu->setObjectName(QStringLiteral("kelvra.connections.sort"));
    auto* sorts = new QActionGroup(m_sortMenu);
    for (const ConnectionSort sort : allConnectionSorts()) {
        QAction* option = m_sortMenu->addAction(menuText(connectionSortName(sort)));
        option->setObjectName(QStringLiteral("kelvra.connections.sort.") + QString::number(int(sort)));
        option->setCheckable(true);
        option->setActionGroup(sorts);
        connect(option, &QAction::triggered, m_model, [this, sort] {
            if (m_model->connectionSort() != sort) {
                m_model->setConnectionSort(sort);
            }
        });
    }
    m_menu->addSeparator();
    m_closeAll = m_menu->addAction(QString());
    m_closeAll->setObjectName(QStringLiteral("kelvra.connections.closeAll"));
    connect(m_closeAll, &QAction::triggered, m_model, &ConnectionListViewModel::closeAllConnections);
    // Needs both submenus filled; it checks the choices the model starts with.
    refreshMenu();
}

void ConnectionListView::refreshClient()
{
    // A hidden page's client stays disconnected; it subscribes with the new choice when shown.
    if (isVisible()) {
        m_client->refresh();
    }
}

void ConnectionListView::refreshMenu()
{
    for (QAction* option : m_stateMenu->actions()) {
        // The dot keeps the match to a whole number: for value 1 the name has to end in ".1",
        // which "state.11" does not.
        option->setChecked(option->objectName().endsWith(QLatin1Char('.') + QString::number(int(m_model->connectionStateFilter()))));
    }
    for (QAction* option : m_sortMenu->actions()) {
        option->setChecked(option->objectName().endsWith(QLatin1Char('.') + QString::number(int(m_model->connectionSort()))));
    }
}

void ConnectionListView::refreshTexts()
{
    m_searchButton->setText(W::standard(W::search));
    m_searchButton->setToolTip(W::standard(W::search));
    m_searchButton->setAccessibleName(W::standard(W::search));
    m_stateMenu->setTitle(menuText(W::standard(W::state)));
    m_sortMenu->setTitle(menuText(W::standard(W::sortBy)));
    m_closeAll->setText(menuText(W::standard(W::closeAllConnections)));
    m_loading->setText(W::standard(W::loading));
    m_empty->setText(W::standard(W::emptyConnections));
}

void ConnectionListView::refresh()
{
    // Loading is tested first, because the list is also empty before the first report. A search
    // without a match still shows the list, just without rows, since connections() is unfiltered.
    if (m_model->isLoading()) {
        m_content->setCurrentWidget(m_loading);
    } else if (m_model->connections().isEmpty()) {
        m_content->setCurrentWidget(m_empty);
    } else {
        m_content->setCurrentWidget(m_list);
    }
    m_search->setVisible(m_model->isSearching());
}

QMenu* ConnectionListView::contextMenu(int row)
{
    if (m_contextMenu) {
        // Deleted later rather than at once, as the old menu may still be handling an event.
        m_contextMenu->deleteLater();
    }
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("kelvra.connections.contextMenu"));
    // A row out of range gives an empty menu, not null.
    if (row < 0 || row >= m_listModel->rowCount()) {
        return m_contextMenu;
    }
    const Connection& connection = m_listModel->at(row);
    if (connection.isActive()) {
        QAction* close = m_contextMenu->addAction(menuText(W::standard(W::close)));
        close->setObjectName(QStringLiteral("kelvra.connections.close"));
        // The id is captured by value: a report may change the rows while the menu is open, and
        // connection would then refer to another record or none.
        connect(close, &QAction::triggered, this, [this, id = connection.id] { closeConnection(id); });
    }
    return m_contextMenu;
}

// Does nothing when no navigation stack is found or the row is out of range. The details page gets
// its own copy of the record, so later reports do not change it.
void ConnectionListView::openDetails(int row)
{
    NavigationStackCompat* stack = NavigationStackCompat::of(this);
    if (stack && row >= 0 && row < m_listModel->rowCount()) {
        stack->push(new ConnectionDetailsView(m_listModel->at(row)));
    }
}

void ConnectionListView::closeConnection(const QString& id)
{
    m_rowActions->closeConnection(id);
}

void ConnectionListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when the window is minimised or restored;
    // the client then stays connected.
    if (event->spontaneous()) {
        return;
    }
    const QString pending = m_environments.connectionSearchText();
    if (!pending.isEmpty()) {
        m_model->setSearchText(pending);
        m_model->setSearching(true);
    }
    // Loads the stored filter and sort. Where one differs from the current choice, its change
    // signal hands it to the client.
    m_model->connect();
    m_client->connect();
}

void ConnectionListView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous()) {
        return;
    }
    // An empty text is stored too, so a cleared search does not return at the next show.
    m_environments.setConnectionSearchText(m_model->searchText());
    m_model->disconnect();
    m_client->disconnect();
}

void ConnectionListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        refreshTexts();
    }
}

} // namespace kelvra
