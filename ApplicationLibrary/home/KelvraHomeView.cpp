/*
 * Shows the home as a stack of two pages, the splash and a scrolled main column that is built
 * once, on demand. Signals of the model lead to refresh(), which picks the page and pushes the
 * current state into the column's parts; presses go the other way, as callbacks into the model or
 * its navigation. The pointers to the column's parts stay null until ensureMainColumn() has run,
 * so code that uses them checks first or builds the column. Show and hide events start and end the
 * model's tasks.
 */
#include "ApplicationLibrary/home/KelvraHomeView.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraFont.h"
#include "ApplicationLibrary/home/KelvraGraphiteBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/home/KelvraAppUpdateStore.h"
#include "ApplicationLibrary/home/KelvraConnectButton.h"
#include "ApplicationLibrary/home/KelvraConnectionStatusCard.h"
#include "ApplicationLibrary/home/KelvraHomeSheets.h"
#include "ApplicationLibrary/home/KelvraHomeViewModel.h"
#include "ApplicationLibrary/home/KelvraMenuDrawerOverlay.h"
#include "ApplicationLibrary/home/KelvraTopBar.h"
#include "ApplicationLibrary/home/KelvraTrafficPanel.h"
#include "ApplicationLibrary/home/KelvraDataPlaneIssueBanner.h"
#include "ApplicationLibrary/regions/KelvraDataPlaneMonitor.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraSplashView.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/TunnelControl.h"

#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QHideEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// Counted from each show event. The timer has no context object, so it fires even if the view is
// gone by then; its callback touches nothing of the view.
constexpr std::chrono::seconds iconPreparationDelay { 2 };

constexpr int kTopBarTouchSize = 48;

// `content` at most `maximumWidth` wide, centred in the full width.
QWidget* centred(QWidget* content, int maximumWidth)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    content->setMaximumWidth(maximumWidth);
    // The content has stretch 1 against 0 on both sides, so it grows first and the sides share
    // only what its maximum leaves: in a holder 1000 wide, content limited to 850 gets 75 on each
    // side.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    return holder;
}

} // namespace

// The splash is the first page and the column joins the stack later. The closing refresh() gives a
// model whose start-up is already complete its column at once, without waiting for a signal.
KelvraHomeView::KelvraHomeView(KelvraHomeEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_model(new KelvraHomeViewModel(std::move(environment), this))
{
    setObjectName(QStringLiteral("kelvra.home"));
    m_background = KelvraGraphiteBackground::attach(this);
    m_splash = new KelvraSplashView(m_model->strings().checkingRegions);
    m_stack = new QStackedLayout(this);
    m_stack->addWidget(m_splash);
    if (!m_model->showsMainColumn()) {
        KelvraRegionManager& regions = m_model->environment().regions;
        // The build is queued on the event loop, so the other receivers of the signal run before
        // it. The connection is kept because ensureMainColumn() cuts it after the first build; a
        // build queued twice ends at that method's guard.
        m_buildWhileMeasuring = connect(&regions, &KelvraRegionManager::isMeasuringChanged, this, [this, &regions] {
            if (regions.isMeasuring()) {
                QTimer::singleShot(0, this, &KelvraHomeView::ensureMainColumn);
            }
        });
    }

    KelvraHomeViewModel& model = *m_model;
    for (auto signal : { &KelvraHomeViewModel::connectionChanged, &KelvraHomeViewModel::startupPhaseChanged }) {
        QObject::connect(&model, signal, this, &KelvraHomeView::refresh);
    }
    QObject::connect(&model, &KelvraHomeViewModel::languageChanged, this, &KelvraHomeView::refreshTexts);
    m_appUpdates = model.environment().appUpdates;
    // Without a store from the environment the view makes its own as a child, so m_appUpdates can
    // be dereferenced by appUpdates() and by the drawer without a check.
    if (!m_appUpdates) {
        m_appUpdates = new KelvraAppUpdateStore(KelvraAppUpdateStore::Environment {}, this);
    }
    m_sheets = new KelvraHomeSheets(model, *this, model.environment().sheetBuilders);
    followLanguageDirection();
    KelvraHomeNavigation& navigation = model.navigation();
    QObject::connect(&navigation, &KelvraHomeNavigation::showMenuChanged, this, [this, &navigation] { showMenuDrawer(navigation.showMenu()); });
    refresh();
}

// The sheets hold a reference to the model, which is a child object of this view. Deleting them in
// the body ends them while the model still lives, since children go later, in the base destructor.
KelvraHomeView::~KelvraHomeView()
{
    // The sheets are windows of their own; they go with the home.
    delete m_sheets;
}

QDialog* KelvraHomeView::disclosureSheet() const { return m_sheets->dialog(KelvraHomeSheet::vpnDisclosure); }

// Follows the navigation's flag and may be called repeatedly: hiding without a drawer and showing
// one that is already up both change nothing.
void KelvraHomeView::showMenuDrawer(bool shown)
{
    if (!shown) {
        if (m_drawer) {
            // The call can come from the drawer's own onDismiss, so the drawer must outlive the
            // current call and is deleted from the event loop. Clearing the pointer now lets the
            // next opening make a new drawer even before the old one is destroyed.
            m_drawer->hide();
            m_drawer->deleteLater();
            m_drawer.clear();
        }
        return;
    }
    if (m_drawer) {
        return;
    }
    KelvraHomeViewModel& model = *m_model;
    KelvraHomeNavigation& navigation = model.navigation();
    // Calling open(sheet) returns the tap handler. The sheet is copied into it, because the
    // parameter is gone when the tap comes; the navigation is held by reference, as it belongs to
    // the model.
    auto open = [&navigation](KelvraHomeSheet sheet) { return [&navigation, sheet] { navigation.openFromDrawer(sheet); }; };
    KelvraMenuDrawerOverlay::Actions actions { .onDismiss = [&navigation] { navigation.setShowMenu(false); },
        .onAccountTap = open(KelvraHomeSheet::account),
        .onDevicesTap = open(KelvraHomeSheet::devices),
        .onLanguageTap = open(KelvraHomeSheet::language),
        .onRegionTap = open(KelvraHomeSheet::region),
        .onAppFilterTap = open(KelvraHomeSheet::appFilter),
        .onMacAppFilterTap = open(KelvraHomeSheet::macAppFilter),
        .onPrivacyTap = open(KelvraHomeSheet::privacy),
        .onSupportTap = open(KelvraHomeSheet::support),
        .onAboutTap = open(KelvraHomeSheet::about) };
    m_drawer = new KelvraMenuDrawerOverlay(model.strings(), model.language(), *m_appUpdates, std::move(actions), {}, this);
    // The drawer is in no layout, so it gets its size here and again in resizeEvent(). Raising it
    // puts it above the page the stack shows.
    m_drawer->setGeometry(rect());
    m_drawer->raise();
    m_drawer->show();
}

void KelvraHomeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_drawer) {
        m_drawer->setGeometry(rect());
    }
    // Behind the splash, the home's own background is made while the start-up waits, so the
    // first frame of the home only copies it.
    if (!m_model->showsMainColumn()) {
        m_background->prepare();
    }
}

void KelvraHomeView::prepareTextFaces()
{
    QList<QFont> faces { KelvraBrandWordmark::font(KelvraTopBar::wordmarkSize, KelvraBrandWordmark::Style::Home) };
    for (const KelvraTextStyle* style : { &KelvraTypography::body(), &KelvraTypography::bodyStrong(), &KelvraTypography::bodyLarge(),
             &KelvraTypography::button(), &KelvraTypography::caption(), &KelvraTypography::rowTitle(), &KelvraTypography::homeBody(),
             &KelvraTypography::homeCaption(), &KelvraTypography::homeMicro(), &KelvraTypography::homeTitle(), &KelvraTypography::homeValue(),
             &KelvraTypography::homeValueSmall() }) {
        faces.append(style->font());
    }
    // Only the side effect is wanted: measuring makes Qt resolve the font and load its engine, and
    // the width is dropped.
    for (const QFont& face : faces) {
        QFontMetricsF(face).horizontalAdvance(QStringLiteral("Kelvra 0123456789"));
    }
    // The flag is measured apart, in the emoji font, since the sample text above has no emoji.
    QFontMetricsF(KelvraFont::emoji(KelvraConnectionStatusCard::flagSize)).horizontalAdvance(KelvraUiConfig::defaultRegionFlag);
}

void KelvraHomeView::ensureMainColumn()
{
    // buildColumn() sets m_column before anything else, so the refresh() below finds it set and
    // does not call back into this method.
    if (m_column) {
        return;
    }
    // If the start-up was already complete in the constructor, no connection was made;
    // disconnecting an empty handle does nothing.
    disconnect(m_buildWhileMeasuring);
    // m_scroll must be set and in the stack before refresh(), which may make it the current page.
    m_scroll = new KelvraScrollArea(centred(buildColumn(), columnMaximumWidth));
    m_stack->addWidget(m_scroll);
    refresh();
    // Measured now with its texts, while the start-up waits: the glyphs its texts need are
    // loaded before its first frame, not during it.
    m_scroll->widget()->sizeHint();
    Q_EMIT mainColumnBuilt();
}

// Makes the parts without a parent; adding them to the layout gives them one. They are filled with
// current values here only as far as their constructors ask for them, and the refresh() in
// ensureMainColumn() completes the rest.
QWidget* KelvraHomeView::buildColumn()
{
    KelvraHomeViewModel& model = *m_model;
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("kelvra.home.column"));
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    KelvraHomeNavigation& navigation = model.navigation();
    m_topBar = new KelvraTopBar([&navigation] { navigation.setShowMenu(true); },
        [&navigation] { navigation.setPresented(KelvraHomeSheet::account, true); }, kTopBarTouchSize);
    column->addSpacing(20);
    column->addWidget(m_topBar);
    // The stretch gives this section the spare height, so the error and the banner sit at the
    // bottom and take their room from it when they show.
    column->addWidget(buildConnectionSection(), 1);

    // The label has a holder of its own so that refresh() hides the margins with it; hiding only
    // the label would leave the 12 pixels below it in the column.
    m_errorHolder = new QWidget;
    auto* errorLayout = new QVBoxLayout(m_errorHolder);
    errorLayout->setContentsMargins(32, 0, 32, 12);
    m_error = new KelvraTextLabel(QString(), KelvraTypography::body(), KelvraColors::error());
    m_error->setObjectName(QStringLiteral("kelvra.connection.error"));
    m_error->setWrapping(true);
    m_error->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    errorLayout->addWidget(m_error);
    column->addWidget(m_errorHolder);

    // The issue given here is only a starting value: refresh() sets the monitor's issue each time
    // before it shows the banner.
    m_banner = new KelvraDataPlaneIssueBanner(KelvraDataPlaneHealth::Issue::noTraffic, model.recoveryStrings(), false,
        [&navigation] { navigation.setPresented(KelvraHomeSheet::region, true); }, [&model] { model.startDisconnectAndRefresh(); });
    column->addWidget(m_banner);
    return m_column;
}

QWidget* KelvraHomeView::buildConnectionSection()
{
    KelvraHomeViewModel& model = *m_model;
    const KelvraHomeEnvironment& environment = model.environment();
    // Resolved once, so the card, the button and the traffic panel start from the same state.
    const KelvraConnectButtonState state = model.connectButtonState();

    m_card = new KelvraConnectionStatusCard(state, model.strings(), environment.regions, model.appliedTunnel(),
        [&model] { model.navigation().setPresented(KelvraHomeSheet::region, true); });
    // The card grows up to 500. In a status row at its full 850, the card and the spacing of 56
    // leave 294 for the button.
    m_card->setMaximumWidth(statusCardMaximumWidth);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button acts on the state it was drawn with, not on a newer one.
    m_button = new KelvraConnectButton(state, environment.tunnel.isBusy(), [this] { m_model->connectButtonAction(m_button->buttonState()); });

    auto* statusRow = new QWidget;
    auto* row = new QHBoxLayout(statusRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(statusRowSpacing);
    row->addWidget(m_card, 1);
    row->addWidget(m_button);

    m_traffic = new KelvraTrafficPanel(environment.commandClient, state.coreReady, state.serviceStatus);

    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(40, 0, 40, 24);
    layout->setSpacing(24);
    // This spacer and the one below the status row both expand and share the section's spare
    // height; 18 and 8 are their preferred heights, which may shrink in a low window.
    layout->addSpacerItem(new QSpacerItem(0, 18, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(centred(statusRow, statusRowMaximumWidth));
    layout->addSpacerItem(new QSpacerItem(0, 8, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addWidget(centred(m_traffic, trafficMaximumWidth));
    return section;
}

// Reads everything anew from the model and keeps nothing from the signal that called it, so extra
// calls do no harm and one method can serve several signals.
void KelvraHomeView::refresh()
{
    const KelvraHomeViewModel& model = *m_model;
    const KelvraHomeEnvironment& environment = model.environment();
    if (model.showsMainColumn() && !m_column) {
        // Building the column refreshes it.
        ensureMainColumn();
        return;
    }
    // The two pages are of different classes, so one is cast to QWidget to give the conditional a
    // common type. m_scroll is set whenever the main column shows, because the branch above has
    // built it otherwise.
    m_stack->setCurrentWidget(model.showsMainColumn() ? static_cast<QWidget*>(m_scroll) : m_splash);
    // Behind the splash there may be no column yet. One that was built early is kept up to date
    // from here on, although it is not visible.
    if (!m_column) {
        return;
    }

    const KelvraConnectButtonState state = model.connectButtonState();
    m_card->update(state, model.strings(), model.appliedTunnel());
    m_button->update(state, environment.tunnel.isBusy());
    m_traffic->update(state.coreReady, state.serviceStatus);
    // The client may be absent. While the core is ready and the client is not connected, every
    // refresh asks it to connect again, so a lost connection is taken up at the next change of
    // state.
    if (state.coreReady && environment.commandClient && !environment.commandClient->isConnected()) {
        environment.commandClient->connect();
    }

    m_error->setText(model.connectError().value_or(QString()));
    m_errorHolder->setVisible(model.connectError().has_value());

    const bool bannerShown = model.showsIssueBanner();
    // showsIssueBanner() is true only when the monitor has an issue, which makes the dereference
    // valid. A hidden banner keeps the issue it showed last.
    if (bannerShown) {
        m_banner->setIssue(*environment.dataPlane.issue());
    }
    m_banner->setBusy(model.recoveryBusy());
    m_banner->setVisible(bannerShown);
}

void KelvraHomeView::followLanguageDirection()
{
    // The home and its sheets read in their interface language's direction, which may not be
    // the desktop's: Arabic mirrors them, Tab order included.
    setLayoutDirection(QLocale(m_model->language().rawValue()).textDirection());
}

// The splash, the drawer and the banner keep their texts until they are given new ones, so each is
// handed the new language here; the card gets its strings through refresh().
void KelvraHomeView::refreshTexts()
{
    followLanguageDirection();
    m_splash->setMessage(m_model->strings().checkingRegions);
    if (m_drawer) {
        m_drawer->setStrings(m_model->strings(), m_model->language());
    }
    // The language can change while the splash still shows, before the banner exists.
    if (m_banner) {
        m_banner->setStrings(m_model->recoveryStrings());
    }
    refresh();
}

void KelvraHomeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is handed over before appear(), which starts the status refresh that holds this
    // reference. Each show sets it again, in case the view has moved to another window, while
    // appear() ignores repeated calls.
    m_model->hostWindow().setWindow(window());
    m_model->appear();
    // The home shows no icon of the desktop's theme, so the first sheet opened (the region
    // picker's back button) read the theme and loaded its plugin while the click waited; done
    // here once the start-up's frames are drawn, while the user looks at the home.
    QTimer::singleShot(iconPreparationDelay, [] { KelvraIcons::prepare(); });
}

// A window hidden to the tray keeps the home's tasks (the refresh loop then only watches
// the window); the home leaving a window that stays on screen ends them.
void KelvraHomeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A view that is its own window never passes the first test. For a view inside a window, a
    // hidden window fails the second, so only leaving a visible window ends the tasks.
    if (window() != this && window()->isVisible()) {
        m_model->disappear();
    }
}

} // namespace kelvra
