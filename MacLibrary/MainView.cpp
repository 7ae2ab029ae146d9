/*
 * Builds the engine window's content: a toolbar above a splitter that holds the sidebar and one
 * detail page. The selection lives in MainViewModel; its change signal is queued to
 * selectionChanged(), which settles the settings path before showPage() swaps the page and
 * rebuildToolbar() makes the items anew. The settings path is shared by the context's bindings,
 * the page stack and openSettingsPage(), and m_applyingPath marks the changes that this view
 * itself makes to the stack.
 */
#include "MacLibrary/MainView.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/engine/EngineWindowPages.h"
#include "ApplicationLibrary/engine/EngineWindowWords.h"
#include "ApplicationLibrary/engine/GlobalChecksModifier.h"
#include "ApplicationLibrary/engine/NavigationPageContent.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigEditorKey.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "MacLibrary/Editors/GhosttyConfigEditorWrapperView.h"
#include "MacLibrary/MainViewModel.h"
#include "MacLibrary/SidebarView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <cmath>

namespace kelvra {
namespace {

// Keeps a variable that is not set (nullopt) apart from one that is set.
std::optional<QString> environmentValue(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional<QString>(qEnvironmentVariable(name)) : std::nullopt;
}

// Accepts finite numbers above zero, with spaces around them: " 1600 " gives 1600, while "0",
// "-5", "inf" and "abc" give nullopt.
std::optional<double> positiveNumber(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    return ok && std::isfinite(value) && value > 0 ? std::optional<double>(value) : std::nullopt;
}

// The button has no parent yet; the toolbar or layout the caller adds it to takes it over.
QToolButton* toolButton(const char* name)
{
    auto* button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

} // namespace

MainView::MainView(ExtensionEnvironments& environments, EngineNotifications& notifications, EngineWindowPages& pages, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_notifications(notifications)
    , m_pages(pages)
    , m_model(new MainViewModel(NavigationPage::dashboard, MainViewModel::Environment::standard(), this))
{
    setObjectName(QStringLiteral("engine.main"));
    // The terminal configuration pages inside this window edit with the code editor.
    GhosttyConfigEditorKey::install(this, GhosttyConfigEditorWrapperView::factory());
    // In screenshot mode the view sets no lower bound, so the height chosen later in
    // configureScreenshotWindow() can be smaller than the usual minimum.
    setMinimumHeight(Variant::screenshotMode ? 0 : minimumHeight);
    if (Variant::screenshotMode) {
        m_pendingScreenshotSelection = NavigationPages::fromScreenshotName(qEnvironmentVariable("SCREENSHOT_PAGE"));
    }
    // Has to come before the sidebar and the global checks are made, since both are constructed
    // from m_context.
    m_context = pageContext();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_toolbar = new QToolBar;
    m_toolbar->setObjectName(QStringLiteral("engine.toolbar"));
    m_toolbar->setMovable(false);
    layout->addWidget(m_toolbar);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setObjectName(QStringLiteral("engine.split"));
    splitter->setChildrenCollapsible(false);
    m_sidebar = new SidebarView(m_context.selection, environments, notifications);
    m_sidebar->setMinimumWidth(sidebarWidth);
    splitter->addWidget(m_sidebar);
    m_detailColumn = new QWidget;
    m_detailColumn->setObjectName(QStringLiteral("engine.detailColumn"));
    m_detailColumn->setMinimumWidth(detailWidth / 2);
    auto* detailLayout = new QVBoxLayout(m_detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(m_detailColumn);
    // Extra width goes to the detail column alone; the sidebar keeps its size when the window
    // grows.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({ sidebarWidth, detailWidth });
    layout->addWidget(splitter, 1);
    resize(sidebarWidth + detailWidth, 600);

    AlertPresenter::attach(this, m_model);
    GlobalChecksModifier::Environment checks = GlobalChecksModifier::Environment::standard();
    checks.notifications = &notifications;
    m_globalChecks = new GlobalChecksModifier(this, environments, m_context, std::move(checks));

    // The slot runs on a later turn, when the code that changed the selection has returned. The
    // page captured here is the one of that change, whereas showPage() reads the selection as it
    // stands by then.
    connect(m_model, &MainViewModel::selectionChanged, this, [this](NavigationPage page) { later([this, page] { selectionChanged(page); }); });
    connect(m_model, &MainViewModel::remoteServersChanged, this, &MainView::rebuildToolbar);
    connect(&environments, &ExtensionEnvironments::openSettings, this, [this] { later([this] { m_model->showSettings(); }); });
    connect(&notifications, &EngineNotifications::navigateToSettingsPage, this,
        [this](SettingsPage page) { later([this, page] { openSettingsPage(page); }); });
    connect(&notifications, &EngineNotifications::remoteServersUpdated, this, [this] { m_model->loadRemoteServers(m_pages); });
    connect(&notifications, &EngineNotifications::currentRemoteServerChanged, this, &MainView::rebuildToolbar);
    // The first page is built directly, because no selection change announces the initial
    // selection.
    showPage();
    rebuildToolbar();
}

MainView::~MainView() = default;

// Adds the page factory and two bindings to the model's context. Each binding is a getter, a
// setter and a function that connects a receiver to the matching change signal. They hold this
// view weakly: once it is gone they read 0 or an empty path, ignore writes and return an empty
// connection.
EngineWindowContext MainView::pageContext()
{
    EngineWindowContext context = m_model->context();
    context.pages = &m_pages;
    QPointer<MainView> self(this);
    context.cardConfigurationVersion = KelvraBinding<int>([self] { return self ? self->m_cardConfigurationVersion : 0; },
        [](const int&) {},
        [self](QObject* receiver, std::function<void()> changed) {
            // The receiver is the connection's context object, so the connection ends when the
            // receiver is destroyed.
            return self ? connect(self.data(), &MainView::cardConfigurationVersionChanged, receiver, [changed] { changed(); })
                        : QMetaObject::Connection();
        });
    context.settingsNavigationPath = KelvraBinding<QVariantList>([self] { return self ? self->m_settingsPath : QVariantList(); },
        [self](const QVariantList& path) {
            if (self) {
                self->setSettingsPath(path);
            }
        },
        [self](QObject* receiver, std::function<void()> changed) {
            return self ? connect(self.data(), &MainView::settingsNavigationPathChanged, receiver, [changed] { changed(); })
                        : QMetaObject::Connection();
        });
    return context;
}

// Queued even when called on the view's own thread. The call is bound to this view, so work still
// waiting when the view is destroyed is dropped, and lambdas may capture `this`.
void MainView::later(std::function<void()> work) { QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection); }

void MainView::handleURL(const QString& url) { m_model->handleURL(url); }

void MainView::showPage()
{
    const NavigationPage page = m_model->selection();
    // Two changes within one turn that end where they began leave the page as it is.
    if (!m_detail || m_detailPage != page) {
        // The page left goes with its stack: whatever it made lives only while it is
        // selected, and it is made anew when the user comes back.
        if (m_detail) {
            // Deletion waits for the event loop, as the old page may still be running code; hiding
            // it now keeps it from sharing the column with the new one until then.
            m_detail->hide();
            m_detail->deleteLater();
        }
        auto* stack = new NavigationStackCompat(NavigationPageContent::contentView(page, m_environments, m_pages, m_context));
        stack->setObjectName(QStringLiteral("engine.detail"));
        m_detailColumn->layout()->addWidget(stack);
        m_detail = stack;
        m_detailPage = page;
        // Pages the user pops (or pushes) inside the settings are the path from now on; the
        // window's own settings of the path are not echoed back.
        connect(stack, &NavigationStackCompat::pathChanged, this, [this, stack] {
            // A replaced stack can still signal until it is deleted, hence the comparison with
            // m_detail. Paths of pages other than the settings are not kept.
            if (!m_applyingPath && m_detail == stack && m_model->selection() == NavigationPage::settings && m_settingsPath != stack->path()) {
                m_settingsPath = stack->path();
                Q_EMIT settingsNavigationPathChanged();
            }
        });
    }
    // A newly made settings stack does not know the path yet; this brings it to the wanted page,
    // with the flag keeping the handler above from taking the change for the user's.
    if (page == NavigationPage::settings && m_detail->path() != m_settingsPath) {
        m_applyingPath = true;
        m_detail->setPath(m_settingsPath);
        m_applyingPath = false;
    }
}

// The path is settled before showPage() runs, so a new settings stack opens in the right place.
// For example, openSettingsPage(p) from the dashboard stores p and selects the settings; the
// queued call then turns p into a path of one element, and showPage() hands it to the stack.
void MainView::selectionChanged(NavigationPage page)
{
    m_model->onSelectionChange(page, m_environments);
    if (page == NavigationPage::settings) {
        if (m_pendingSettingsPage) {
            m_settingsPath = { QVariant::fromValue(*m_pendingSettingsPage) };
            m_pendingSettingsPage.reset();
            Q_EMIT settingsNavigationPathChanged();
        }
    } else {
        // Coming back to the settings starts at their root.
        if (!m_settingsPath.isEmpty()) {
            m_settingsPath.clear();
            Q_EMIT settingsNavigationPathChanged();
        }
        // A request overtaken by a move to another page is forgotten; otherwise the next plain
        // visit to the settings would open it.
        m_pendingSettingsPage.reset();
    }
    showPage();
    rebuildToolbar();
}

void MainView::openSettingsPage(SettingsPage page)
{
    m_pendingSettingsPage = page;
    // With the settings already selected there is no selection change to pick the pending page up,
    // so the path is set at once.
    if (m_model->selection() == NavigationPage::settings) {
        m_pendingSettingsPage.reset();
        setSettingsPath({ QVariant::fromValue(page) });
    } else {
        m_model->setSelection(NavigationPage::settings);
    }
}

void MainView::setSettingsPath(QVariantList path)
{
    // Stops the round between the path's binding and its listeners: writing back the path just
    // announced changes nothing and signals nothing.
    if (m_settingsPath == path) {
        return;
    }
    m_settingsPath = std::move(path);
    if (m_detail && m_model->selection() == NavigationPage::settings) {
        // The flag keeps the stack's pathChanged handler quiet, so listeners hear of this change
        // through the signal below.
        m_applyingPath = true;
        m_detail->setPath(m_settingsPath);
        m_applyingPath = false;
    }
    Q_EMIT settingsNavigationPathChanged();
}

void MainView::showCardManagement()
{
    // One sheet at a time: asking again while it is visible does nothing.
    if (m_cardSheet && m_cardSheet->isVisible()) {
        return;
    }
    QWidget* content = m_pages.makeCardManagement();
    content->setWindowTitle(EngineWindowWords::standard(EngineWindowWords::dashboardItems));
    auto* sheet = new PlatformSheet(content, PlatformSheetSize { 400, 400 }, this);
    sheet->setObjectName(QStringLiteral("engine.cardManagement"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet closes, the dashboard reads the cards again.
    connect(sheet, &QDialog::finished, this, [this] {
        // Listeners compare or re-read a number that differs after each close, for instance 3 and
        // then 4, whether or not a card was changed.
        ++m_cardConfigurationVersion;
        Q_EMIT cardConfigurationVersionChanged();
    });
    m_cardSheet = sheet;
    // open() returns at once, so what follows the sheet hangs on finished() and not on code after
    // this call.
    sheet->open();
}

// Makes the items anew from three inputs: the current remote server, the list of known servers and
// the selected page. Whatever changes one of them has to lead here, as items are not updated in
// place.
void MainView::rebuildToolbar()
{
    // The items go on a later turn: one of them may be the button whose click led here.
    for (QAction* action : m_toolbar->actions()) {
        m_toolbar->removeAction(action);
        action->deleteLater();
    }
    const std::optional<RemoteServer>& server = m_environments.currentRemoteServer();
    const std::optional<QString> current = server ? std::optional<QString>(server->displayName()) : std::nullopt;

    // The menu appears when there is something to choose: a server in use, or at least one known.
    // With two known servers and none in use, the button carries the local device's label.
    if (current || !m_model->remoteServers().isEmpty()) {
        QToolButton* remote = toolButton("engine.toolbar.remote");
        // A server's name is data: a "&" in it is no mnemonic.
        remote->setText(current ? QString(*current).replace(QLatin1Char('&'), QLatin1String("&&"))
                                : EngineWindowWords::standard(EngineWindowWords::localDevice));
        remote->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(remote);
        m_pages.fillRemoteControlMenu(menu, m_environments, m_model->remoteServers());
        remote->setMenu(menu);
        m_toolbar->addWidget(remote);
    }

    // A remote server in use puts its uptime and a disconnect button where the start/stop button
    // stands for the local device.
    if (current) {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("engine.toolbar.remoteControl"));
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(m_pages.makeRemoteUptimeText(m_environments.commandClient()));
        QToolButton* disconnect = toolButton("engine.toolbar.disconnect");
        disconnect->setToolButtonStyle(Qt::ToolButtonIconOnly);
        disconnect->setIcon(KelvraIcons::icon(QStringLiteral("antenna.radiowaves.left.and.right.slash")));
        disconnect->setToolTip(EngineWindowWords::standard(EngineWindowWords::disconnect));
        connect(disconnect, &QToolButton::clicked, this, [this] { m_environments.selectLocalDevice(); });
        row->addWidget(disconnect);
        m_toolbar->addWidget(box);
    } else {
        m_toolbar->addWidget(m_pages.makeStartStopButton(m_environments, false));
    }

    if (m_model->selection() == NavigationPage::dashboard) {
        auto* spacer = new QWidget;
        // The expanding spacer takes the free width and pushes the button after it to the far end
        // of the toolbar.
        spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_toolbar->addWidget(spacer);
        QToolButton* items = toolButton("engine.toolbar.dashboardItems");
        items->setText(EngineWindowWords::standard(EngineWindowWords::dashboardItems));
        items->setIcon(KelvraIcons::icon(QStringLiteral("square.grid.2x2")));
        connect(items, &QToolButton::clicked, this, &MainView::showCardManagement);
        m_toolbar->addWidget(items);
    }
}

QList<RemoteServer> MainView::remoteServers() const { return m_model->remoteServers(); }

// Runs at each show, including a return from hiding, so the server list is loaded again every
// time. The screenshot set-up happens once: its flag is set before the work is queued, so a second
// show cannot queue it again.
void MainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->onAppear(m_environments);
    m_model->loadRemoteServers(m_pages);
    if (Variant::screenshotMode && !m_didConfigureScreenshotWindow) {
        m_didConfigureScreenshotWindow = true;
        later([this] { configureScreenshotWindow(); });
    }
}

void MainView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // Read now and passed by value, because the window may have changed state again by the
        // time the queued work runs.
        const bool active = isActiveWindow();
        later([this, active] { m_model->onControlActiveStateChange(active, m_environments); });
    }
}

// Gives the height in logical units. A valid pixel height wins and is divided by the scale: "1600"
// at scale 2 gives 800. Otherwise a valid plain height is used as it is, so "700" stays 700 at any
// scale; with neither, the default pixel height is divided. A scale below 1 counts as 1.
double MainView::screenshotWindowHeight(qreal scale, const std::optional<QString>& pixelHeight, const std::optional<QString>& height)
{
    const qreal ratio = std::max<qreal>(scale, 1.0);
    if (const auto pixels = positiveNumber(pixelHeight)) {
        return *pixels / ratio;
    }
    if (const auto points = positiveNumber(height)) {
        return *points;
    }
    return screenshotDefaultPixelHeight / ratio;
}

void MainView::configureScreenshotWindow()
{
    // The enclosing top-level window is sized, which may be this view itself or a window around
    // it.
    QWidget* top = window();
    const int width = top->width();
    const double height = screenshotWindowHeight(top->devicePixelRatioF(), environmentValue("SCREENSHOT_WINDOW_PIXEL_HEIGHT"),
        environmentValue("SCREENSHOT_WINDOW_HEIGHT"));
    if (width <= 0 || height <= 0) {
        return;
    }
    top->setFixedSize(width, qRound(height));
    // The requested page is selected only after the size is fixed, and goes through the normal
    // selection change; a page already selected needs no change.
    if (m_pendingScreenshotSelection && *m_pendingScreenshotSelection != m_model->selection()) {
        m_model->setSelection(*m_pendingScreenshotSelection);
        m_pendingScreenshotSelection.reset();
    }
}

} // namespace kelvra
