/*
 * The log page: a toolbar, a search field and a body that switches between the log text and a
 * status page. It keeps hardly any state of its own; user actions go to the view model or its data
 * model, whose change signals call the refresh methods, and these read the models afresh.
 * refreshBody picks the page in the body and hands the text view its lines, while showStatus
 * covers the waiting and empty cases. The search text is read from the environments at
 * construction and written back when the page hides or is destroyed.
 */
#include "ApplicationLibrary/engine/LogView.h"

#include "ApplicationLibrary/engine/LogDataModel.h"
#include "ApplicationLibrary/engine/LogExportController.h"
#include "ApplicationLibrary/engine/LogTextView.h"
#include "ApplicationLibrary/engine/LogViewModel.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/Variant.h"
#include "Library/engine/ZovavuLogEntry.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

struct LevelOption {
    const char* name;
    int level;
};

// Engine names, shown as the engine spells them.
constexpr LevelOption levelOptions[] = {
    {"Error", ZovavuLogLevel::error}, {"Warn", ZovavuLogLevel::warn}, {"Info", ZovavuLogLevel::info},
    {"Debug", ZovavuLogLevel::debug}, {"Trace", ZovavuLogLevel::trace},
};

// The object name is fixed and independent of the translated title, so an entry can be found in
// any language.
QAction* addMenuAction(QMenu* menu, const char* english, const char* symbol, const char* name)
{
    QAction* action = menu->addAction(KelvraIcons::icon(QString::fromUtf8(symbol)), KelvraBundleWords::standard(english));
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

} // namespace

// Sample lines that stand in for the real log in screenshot mode, where refreshBody does not
// consult the data model.
QStringList LogView::screenshotLines()
{
    return {
        QStringLiteral("(packet-tunnel) log server started"),
        QStringLiteral("INFO[0000] router: updated default interface en0, index 11"),
        QStringLiteral("inbound/tun[0]: started at tun0"),
        QStringLiteral("Kelvra started (1.666s)"),
    };
}

// The order matters: the view model exists before any widget reads it, the toolbar before the
// export controller that needs its button as anchor, and all widgets before the refresh calls at
// the end.
LogView::LogView(ExtensionEnvironments& environments, QWidget* parent)
    : QWidget(parent)
    , m_environments(&environments)
    , m_viewModel(new LogViewModel(environments.commandClient(), environments.logSearchText(), this))
{
    setObjectName(QStringLiteral("kelvra.logs"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(m_toolbar);

    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("kelvra.logs.searchField"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setText(m_viewModel->searchText());
    // textEdited reports only what the user types, so the setText calls in this class do not come
    // back as edits.
    connect(m_searchField, &QLineEdit::textEdited, m_viewModel, &LogViewModel::setSearchText);
    layout->addWidget(m_searchField);

    m_body = new QStackedWidget;
    m_status = new QWidget;
    auto* statusLayout = new QVBoxLayout(m_status);
    statusLayout->addStretch(1);
    m_statusText = new QLabel;
    m_statusText->setObjectName(QStringLiteral("kelvra.logs.status"));
    m_statusText->setAlignment(Qt::AlignCenter);
    // Keeps the label from reading a text with markup characters as rich text.
    m_statusText->setTextFormat(Qt::PlainText);
    statusLayout->addWidget(m_statusText);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("kelvra.logs.progress"));
    // An empty range makes the bar a busy indicator, as the wait has no known length.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(160);
    statusLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    statusLayout->addStretch(1);
    m_textView = new LogTextView;
    m_body->addWidget(m_status);
    m_body->addWidget(m_textView);
    layout->addWidget(m_body, 1);

    m_export = new LogExportController(m_viewModel, this, m_othersButton);
    AlertPresenter::attach(this, static_cast<BaseViewModel*>(m_viewModel));

    LogDataModel* data = m_viewModel->dataModel();
    connect(data, &LogDataModel::visibleLogsChanged, this, &LogView::refreshBody);
    connect(data, &LogDataModel::fullProcessingsChanged, this, &LogView::refreshBody);
    connect(data, &LogDataModel::initialLogsReceivedChanged, this, &LogView::refreshBody);
    connect(m_viewModel, &LogViewModel::searchTextChanged, this, &LogView::refreshBody);
    connect(m_viewModel, &LogViewModel::searchTextChanged, this, &LogView::refreshSearchField);
    connect(m_viewModel, &LogViewModel::isSearchingChanged, this, &LogView::refreshSearchField);
    connect(m_viewModel, &LogViewModel::isPausedChanged, this, &LogView::refreshToolbar);
    connect(m_viewModel, &LogViewModel::isPausedChanged, this, &LogView::refreshBody);
    connect(m_viewModel, &LogViewModel::selectedLogLevelChanged, this, &LogView::refreshToolbar);
    // Without a client the page still works from the data model's own signals.
    if (CommandClient* client = environments.commandClient()) {
        connect(client, &CommandClient::isConnectedChanged, this, &LogView::refreshBody);
        connect(client, &CommandClient::logListChanged, this, &LogView::refreshBody);
    }
    // No signal has fired yet, so the first state is set by hand; until then the pause action has
    // neither text nor icon.
    refreshToolbar();
    refreshSearchField();
    refreshBody();
}

// The view model is a child object and is deleted only after this body, so its search text can
// still be read. This covers a page destroyed without a hide event.
LogView::~LogView()
{
    saveSearchText();
}

void LogView::buildToolbar()
{
    m_toolbar = new QToolBar;
    m_toolbar->setObjectName(QStringLiteral("kelvra.logs.toolbar"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_searchAction = m_toolbar->addAction(KelvraIcons::icon(QStringLiteral("magnifyingglass")), KelvraBundleWords::standard("Search"));
    m_searchAction->setObjectName(QStringLiteral("kelvra.logs.search"));
    connect(m_searchAction, &QAction::triggered, this, [this] { m_viewModel->toggleSearch(); });
    m_pauseAction = m_toolbar->addAction(QString());
    m_pauseAction->setObjectName(QStringLiteral("kelvra.logs.pause"));
    connect(m_pauseAction, &QAction::triggered, this, [this] { m_viewModel->togglePause(); });

    // Also creates the level group that refreshToolbar walks through, so the toolbar must be built
    // before the first refresh.
    m_othersMenu = buildOthersMenu();
    m_othersButton = new QToolButton;
    m_othersButton->setObjectName(QStringLiteral("kelvra.logs.others"));
    m_othersButton->setText(KelvraBundleWords::standard("Others"));
    m_othersButton->setIcon(KelvraIcons::icon(QStringLiteral("line.3.horizontal.circle")));
    m_othersButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own, so a press opens the menu at once.
    m_othersButton->setPopupMode(QToolButton::InstantPopup);
    m_othersButton->setMenu(m_othersMenu);
    m_toolbar->addWidget(m_othersButton);
}

QMenu* LogView::buildOthersMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("kelvra.logs.othersMenu"));

    QMenu* levelMenu = menu->addMenu(KelvraIcons::icon(QStringLiteral("slider.horizontal.3")), KelvraBundleWords::standard("Log Level"));
    levelMenu->setObjectName(QStringLiteral("kelvra.logs.levelMenu"));
    m_levels = new QActionGroup(levelMenu);
    m_levels->setExclusive(true);
    // Carries no data, unlike the entries made in the loop; refreshToolbar recognises it by that.
    // Choosing it clears the level instead of setting one.
    QAction* defaultLevel = levelMenu->addAction(KelvraBundleWords::standard("Default"));
    defaultLevel->setObjectName(QStringLiteral("kelvra.logs.level.default"));
    defaultLevel->setCheckable(true);
    m_levels->addAction(defaultLevel);
    connect(defaultLevel, &QAction::triggered, this, [this] { m_viewModel->setSelectedLogLevel(std::nullopt); });
    for (const LevelOption& option : levelOptions) {
        QAction* action = levelMenu->addAction(QString::fromUtf8(option.name));
        action->setObjectName(QStringLiteral("kelvra.logs.level.%1").arg(option.level));
        action->setCheckable(true);
        action->setData(option.level);
        m_levels->addAction(action);
        const int level = option.level;
        // triggered comes from the user's choice and not from setChecked, so refreshToolbar can
        // set the marks without changing the level again.
        connect(action, &QAction::triggered, this, [this, level] { m_viewModel->setSelectedLogLevel(level); });
    }

    QMenu* save = menu->addMenu(KelvraIcons::icon(QStringLiteral("square.and.arrow.down")), KelvraBundleWords::standard("Save"));
    save->setObjectName(QStringLiteral("kelvra.logs.saveMenu"));
    connect(addMenuAction(save, "To Clipboard", "doc.on.clipboard", "kelvra.logs.toClipboard"), &QAction::triggered, this,
            [this] { m_viewModel->dataModel()->copyToClipboard(); });
    // Both calls happen in one turn, and the export controller listens through queued connections,
    // so it finds the flag raised and opens the save dialog, not the share menu.
    connect(addMenuAction(save, "To File", "arrow.down.doc", "kelvra.logs.toFile"), &QAction::triggered, this, [this] {
        m_viewModel->dataModel()->prepareLogFile();
        m_viewModel->dataModel()->setShowFileExporter(true);
    });
    // The exporter flag stays down here, and that is what makes the export controller open the
    // share menu for the prepared file.
    connect(addMenuAction(save, "Share", "square.and.arrow.up", "kelvra.logs.share"), &QAction::triggered, this,
            [this] { m_viewModel->dataModel()->prepareLogFile(); });

    connect(addMenuAction(menu, "Clear Logs", "trash", "kelvra.logs.clear"), &QAction::triggered, this,
            [this] { m_viewModel->dataModel()->clearLogs(); });
    return menu;
}

// Sets the marks from the view model instead of relying on the click, so a level changed elsewhere
// shows as well.
void LogView::refreshToolbar()
{
    const bool paused = m_viewModel->isPaused();
    m_pauseAction->setText(paused ? KelvraBundleWords::standard("Resume") : KelvraBundleWords::standard("Pause"));
    m_pauseAction->setIcon(KelvraIcons::icon(paused ? QStringLiteral("play.circle") : QStringLiteral("pause.circle")));
    const std::optional<int> level = m_viewModel->selectedLogLevel();
    for (QAction* action : m_levels->actions()) {
        // An invalid value would convert to 0, which could pass for a level, so the default entry
        // is told apart before any number is compared.
        const bool isDefault = !action->data().isValid();
        // With no level set, only the default entry is checked. With a level set, the entry
        // holding that number is checked, and none is if the menu does not list it.
        action->setChecked(isDefault ? !level : (level && action->data().toInt() == *level));
    }
}

void LogView::refreshSearchField()
{
    m_searchField->setVisible(m_viewModel->isSearching());
    // Setting the text moves the cursor to the end, so it is skipped when the field already holds
    // it, as it does while the user types in the middle.
    if (m_searchField->text() != m_viewModel->searchText()) {
        m_searchField->setText(m_viewModel->searchText());
    }
    // The call from the constructor finds the page not yet visible and so takes no focus.
    if (m_viewModel->isSearching() && isVisible()) {
        m_searchField->setFocus();
    }
}

void LogView::refreshBody()
{
    if (Variant::screenshotMode) {
        // The applied ids stay empty until the first build lands. Refreshes before that supply the
        // lines again under new ids, later ones leave the text as it is.
        if (m_textView->coordinator().appliedIDs.isEmpty()) {
            QList<LogEntry> entries;
            for (const QString& line : screenshotLines()) {
                entries.append(LogEntry{QUuid::createUuid(), ZovavuLogLevel::info, line});
            }
            m_textView->setShouldAutoScroll(false);
            m_textView->setSearchText(QString());
            m_textView->setLogs(entries, 0);
        }
        m_body->setCurrentWidget(m_textView);
        return;
    }
    LogDataModel* data = m_viewModel->dataModel();
    // The visible list is tested too, as it can be empty while the model holds lines. The text
    // view is not cleared here; it keeps its lines behind the status page.
    if (data->isEmpty() || data->visibleLogs().isEmpty()) {
        showStatus();
        return;
    }
    // These three calls end in one queued update of the text view. A changed fullProcessings count
    // is passed as the list's generation and tells the view that the list was built afresh.
    m_textView->setShouldAutoScroll(!m_viewModel->isPaused());
    m_textView->setSearchText(m_viewModel->searchText());
    m_textView->setLogs(data->visibleLogs(), data->fullProcessings());
    m_body->setCurrentWidget(m_textView);
}

// There are three cases: connected and still waiting for the first logs shows the bar alone,
// connected with logs received shows "Empty logs", and not connected shows a text without the bar.
void LogView::showStatus()
{
    LogDataModel* data = m_viewModel->dataModel();
    m_body->setCurrentWidget(m_status);
    if (data->isConnected()) {
        const bool received = data->initialLogsReceived();
        m_statusText->setVisible(received);
        m_statusText->setText(KelvraBundleWords::standard("Empty logs"));
        m_progress->setVisible(!received);
        return;
    }
    m_progress->setVisible(false);
    m_statusText->setVisible(true);
    m_statusText->setText(m_environments && m_environments->currentRemoteServer() ? KelvraBundleWords::standard("Connecting...") : KelvraBundleWords::standard("Service not started"));
    // Each time the page waits for the engine it asks for the connection again; a connected
    // client ignores it.
    if (m_environments) {
        // Comes last, so that a refresh set off by the request finds the status page already
        // complete.
        m_environments->connectCommandClient();
    }
}

// Leaving the page saves the search text, so a page built later from the same environments starts
// with it.
void LogView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    saveSearchText();
}

void LogView::saveSearchText()
{
    if (m_environments) {
        m_environments->setLogSearchText(m_viewModel->searchText());
    }
}

} // namespace kelvra
