#include "MacLibrary/StatusBarController.h"

#include "ApplicationLibrary/foundation/KelvraImageAssets.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/Error.h"
#include "Library/core/SystemLog.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/storage/ProfileManager.h"
#include "Library/storage/SharedPreferences.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/ZovavuStandaloneCommandClient.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"
#include "ApplicationLibrary/screens/KelvraVPNDisclosure.h"
#include "MacLibrary/ApplicationDelegate.h"
#include "MacLibrary/KelvraMainWindowAnchor.h"
#include "MacLibrary/MacApplication.h"
#include "MacLibrary/StatusBarGeometry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace kelvra {
namespace {

const SystemLog kStatusBarControllerLog("StatusBar");

// The menu icon is a 16-point template image.
constexpr QSizeF kMenuIconSize { 16, 16 };

QImage transparentImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // 72 dots per inch: a point is a pixel, as the sizes here are given.
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    return image;
}

// The icon's shape cut out of a fill in `color`.
void drawTintedIcon(QPainter& painter, const QIcon& icon, const QRectF& rect, const QColor& color)
{
    if (rect.isEmpty()) {
        return;
    }
    QImage layer = transparentImage(rect.size().toSize().expandedTo(QSize(1, 1)));
    {
        QPainter layerPainter(&layer);
        layerPainter.fillRect(layer.rect(), color);
        layerPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        icon.paint(&layerPainter, layer.rect());
    }
    painter.drawImage(rect, layer);
}

QFont speedFont(bool oneLine)
{
    QFont font = QGuiApplication::font();
    // Drawn into 72-dots-per-inch images: points are pixels.
    font.setPointSizeF(oneLine ? StatusBarGeometry::oneLineFontSize : StatusBarGeometry::twoLinesFontSize);
    return font;
}

QIcon delayMark(const QColor& color)
{
    QImage image = transparentImage({ 12, 12 });
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

StatusBarController::Environment StatusBarController::Environment::standard()
{
    Environment environment;
    environment.openApp = [] {
        if (MacApplication* scene = MacApplication::shared()) {
            scene->setActivationPolicy(MacApplication::ActivationPolicy::regular);
        }
        if (!showMainWindow()) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == MacApplication::mainWindowName) {
                    window->show();
                    window->raise();
                    window->activateWindow();
                    break;
                }
            }
        }
    };
    environment.quit = [] {
        if (MacApplication* scene = MacApplication::shared()) {
            scene->terminate();
        } else {
            QCoreApplication::quit();
        }
    };
    environment.presentError = [](const QString& description) {
        QMessageBox alert(QMessageBox::Warning, KelvraBundleWords::standard("Error"), KelvraBundleWords::standard("Error"), QMessageBox::Ok);
        alert.setObjectName(QStringLiteral("kelvra.tray.error"));
        alert.setTextFormat(Qt::PlainText);
        alert.setInformativeText(description);
        alert.button(QMessageBox::Ok)->setText(KelvraBundleWords::standard("Ok"));
        alert.exec();
    };
    environment.selectedRegion = [] { return KelvraRegionManager::shared().selectedRegion(); };
    environment.prepareConnect = []() -> QCoro::Task<bool> {
        KelvraRegionManager& regions = KelvraRegionManager::shared();
        if (!regions.profileReady()) {
            co_await regions.refresh();
        }
        // Never a connect the user has not been told about.
        co_return regions.profileReady() && KelvraVPNDisclosure::accepted();
    };
    environment.connect = []() -> QCoro::Task<void> { co_await ExtensionProfile::connect(&ApplicationDelegate::connectPreparation); };
    environment.stop = [](ExtensionProfile& profile) { return profile.stop(); };
    return environment;
}

StatusBarController::StatusBarController(ExtensionEnvironments& environments, Environment environment, QObject* parent)
    : QObject(parent), m_environments(environments), m_environment(std::move(environment))
{
    // Every subscription ends with the controller (the receiver is `this`).
    connect(&m_environments, &ExtensionEnvironments::extensionProfileChanged, this, [this] {
        applyProfile();
        observeProfileStatus(m_environments.extensionProfile());
        restartStatusStream();
        updateGroupsAvailability();
    });
    connect(&m_environments, &ExtensionEnvironments::extensionProfileLoadingChanged, this, [this] { applySwitch(); });
    connect(&m_environments, &ExtensionEnvironments::profileUpdate, this, [this] { reloadProfilesMenu(); });
    connect(&m_environments, &ExtensionEnvironments::selectedProfileUpdate, this, [this] { reloadProfilesMenu(); });
    if (CommandClient* shared = m_environments.commandClient()) {
        connect(shared, &CommandClient::groupsChanged, this, [this, shared] { applyGroups(shared->groups()); });
    }
    observeProfileStatus(m_environments.extensionProfile());
}

StatusBarController::~StatusBarController()
{
    hide();
}

// MARK: - Item

qreal StatusBarController::thickness() const
{
    qreal reported = m_environment.thickness ? m_environment.thickness() : 0;
    if (reported <= 0 && m_tray) {
        // Where the tray tells where it shows the item, its height is T.
        reported = m_tray->geometry().height();
    }
    return reported > 0 ? reported : defaultThickness;
}

std::optional<QSizeF> StatusBarController::iconSize() const
{
    return m_menuIcon ? std::optional<QSizeF>(kMenuIconSize) : std::nullopt;
}

QColor StatusBarController::drawingColor(bool highlighted) const
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(highlighted ? QPalette::HighlightedText : QPalette::WindowText);
}

void StatusBarController::show()
{
    if (m_shown) {
        return;
    }
    m_shown = true;
    const QIcon icon = KelvraImageAssets::menuIcon();
    m_menuIcon = icon.isNull() ? std::nullopt : std::optional<QIcon>(icon);
    m_iconOnly = true;
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("kelvra.tray.menu"));
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusBarController::menuWillOpen);
    connect(m_menu.get(), &QMenu::aboutToHide, this, &StatusBarController::menuDidClose);
    if (m_environment.useSystemTray) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setObjectName(QStringLiteral("kelvra.tray"));
        m_tray->setToolTip(QStringLiteral("Kelvra"));
        m_tray->setContextMenu(m_menu.get());
        // A plain click opens the menu too, as the tray item's only job is its menu.
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger && m_menu) {
                m_menu->popup(QCursor::pos());
            }
        });
    }
    setButtonImage(makeIconImage(m_highlighted), StatusBarGeometry::iconModeSize(thickness(), iconSize()));
    if (m_tray) {
        m_tray->show();
    }
    buildMenu();
    restartStatusStream();
}

void StatusBarController::hide()
{
    m_tray.reset();
    m_shown = false;
    m_menu.reset();
    m_urlTestAllItem = nullptr;
    m_urlTestGroupItems.clear();
    m_groupMenuItems.clear();
    m_groupOutboundItems.clear();
    m_groupOrder.clear();
    m_outboundOrderByGroup.clear();
    m_currentGroups.clear();
    m_urlTestingGroups.clear();
    m_urlTestingAll = false;
    m_title.reset();
    m_highlighted = false;
    m_textModeSize.reset();
    // The private client goes together with its subscription: nothing may listen to a
    // client that is gone.
    disconnect(m_statusConnection);
    if (m_commandClient) {
        m_commandClient->disconnect();
        delete m_commandClient.data();
    }
    m_commandClient = nullptr;
}

void StatusBarController::setVisible(bool visible)
{
    if (visible) {
        show();
    } else {
        hide();
    }
}

bool StatusBarController::isVisible() const
{
    if (!m_shown) {
        return false;
    }
    if (!m_environment.useSystemTray) {
        return !m_environment.trayAvailable || m_environment.trayAvailable();
    }
    const bool available = m_environment.trayAvailable ? m_environment.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
    return available && m_tray && m_tray->isVisible();
}

void StatusBarController::showMessage(const QString& title, const QString& body)
{
    if (m_tray) {
        m_tray->showMessage(title, body, QSystemTrayIcon::NoIcon);
    }
}

void StatusBarController::setSpeedMode(int mode)
{
    m_speedMode = MenuBarExtraSpeedModes::fromStored(mode);
    restartStatusStream();
}

void StatusBarController::observeProfileStatus(ExtensionProfile* profile)
{
    disconnect(m_statusSubscription);
    if (!profile) {
        return;
    }
    m_statusSubscription = connect(profile, &ExtensionProfile::statusChanged, this, [this] {
        restartStatusStream();
        updateGroupsAvailability();
        applySwitch();
    });
}

void StatusBarController::restartStatusStream()
{
    if (!m_shown) {
        return;
    }
    ExtensionProfile* profile = m_environments.extensionProfile();
    // A speed nobody can see (a desktop without a tray) is not worth a wake-up a second.
    const bool runs = isVisible() && m_speedMode != MenuBarExtraSpeedMode::iconOnly && profile
        && (profile->status() == TunnelStatus::connected || profile->status() == TunnelStatus::reasserting);
    if (runs) {
        if (!m_commandClient) {
            auto* client = new CommandClient({ CommandClient::ConnectionType::status }, 300, true, this);
            client->setObjectName(QStringLiteral("kelvra.tray.statusClient"));
            m_commandClient = client;
            m_statusConnection = connect(client, &CommandClient::statusChanged, this, [this, client] { applyStatus(client->status()); });
        }
        m_commandClient->connect();
        return;
    }
    if (m_commandClient) {
        m_commandClient->disconnect();
    }
    applyStatus(std::nullopt);
}

QString StatusBarController::speedText(MenuBarExtraSpeedMode mode, const std::optional<ZovavuStatusMessage>& message)
{
    if (mode == MenuBarExtraSpeedMode::iconOnly || !message || !message->trafficAvailable) {
        return {};
    }
    const QString perSecond = QStringLiteral("/s");
    if (mode == MenuBarExtraSpeedMode::oneLine) {
        return ZovavuFormatBytes(message->uplink + message->downlink) + perSecond;
    }
    return ZovavuFormatBytes(message->uplink) + perSecond + QLatin1Char('\n') + ZovavuFormatBytes(message->downlink) + perSecond;
}

void StatusBarController::applyStatus(const std::optional<ZovavuStatusMessage>& message)
{
    if (!m_shown) {
        return;
    }
    const QString text = speedText(m_speedMode, message);
    const bool oneLine = m_speedMode == MenuBarExtraSpeedMode::oneLine;
    if (text.isEmpty() != m_iconOnly) {
        m_iconOnly = text.isEmpty();
        if (m_iconOnly) {
            m_title.reset();
            m_textModeSize.reset();
            setButtonImage(makeIconImage(m_highlighted), StatusBarGeometry::iconModeSize(thickness(), iconSize()));
        } else {
            m_title = text;
            const QImage image = makeTextImage(text, m_highlighted, oneLine);
            setButtonImage(image, image.isNull() ? m_itemSize : QSize(std::max(image.width(), int(std::ceil(thickness()))), image.height()));
        }
        return;
    }
    if (!m_iconOnly && text != m_title) {
        m_title = text;
        setButtonImage(makeTextImage(text, m_highlighted, oneLine), m_itemSize);
    }
}

void StatusBarController::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted) {
        return;
    }
    m_highlighted = highlighted;
    if (!m_shown) {
        return;
    }
    if (m_iconOnly) {
        setButtonImage(makeIconImage(highlighted), m_itemSize);
    } else if (m_title) {
        setButtonImage(makeTextImage(*m_title, highlighted, m_speedMode == MenuBarExtraSpeedMode::oneLine), m_itemSize);
    }
}

void StatusBarController::setButtonImage(const QImage& image, QSize itemSize)
{
    m_buttonImage = image;
    m_itemSize = itemSize;
    if (!m_tray) {
        return;
    }
    // A tray without an image would show nothing the user can click: the plain icon then.
    m_tray->setIcon(image.isNull() ? KelvraImageAssets::menuIcon() : QIcon(QPixmap::fromImage(image)));
    // Trays scale a wide image down, so the speed is also in the tooltip.
    m_tray->setToolTip(m_title ? QStringLiteral("Kelvra\n") + *m_title : QStringLiteral("Kelvra"));
}

QImage StatusBarController::makeIconImage(bool highlighted) const
{
    if (!m_menuIcon) {
        return {};
    }
    const QSize size = StatusBarGeometry::iconModeSize(thickness(), iconSize());
    const QRectF rect = StatusBarGeometry::iconRect(size, iconSize(), false);
    if (size.isEmpty() || rect.isEmpty()) {
        return {};
    }
    QImage image = transparentImage(size);
    QPainter painter(&image);
    drawTintedIcon(painter, *m_menuIcon, rect, drawingColor(highlighted));
    return image;
}

QImage StatusBarController::makeTextImage(const QString& text, bool highlighted, bool oneLine)
{
    if (!m_textModeSize) {
        m_textModeSize = StatusBarGeometry::textModeSize(thickness(), iconSize());
    }
    const QSize size = *m_textModeSize;
    if (size.isEmpty()) {
        return {};
    }
    const QColor color = drawingColor(highlighted);
    QImage image = transparentImage(size);
    QPainter painter(&image);
    if (m_menuIcon) {
        drawTintedIcon(painter, *m_menuIcon, StatusBarGeometry::iconRect(size, iconSize(), true), color);
    }
    const QFont font = speedFont(oneLine);
    const QFontMetricsF metrics(font, &image);
    const QStringList lines = text.split(QLatin1Char('\n'));
    const qreal lineHeight = oneLine ? StatusBarGeometry::oneLineHeight : StatusBarGeometry::twoLinesLineHeight;
    const QRectF box = StatusBarGeometry::textBox(size, iconSize(), oneLine, lineHeight * lines.size());
    painter.setFont(font);
    painter.setPen(color);
    painter.setClipRect(box);
    if (oneLine) {
        const qreal baseline = (size.height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
        painter.drawText(QPointF(box.right() - metrics.horizontalAdvance(lines.first()), baseline), lines.first());
    } else {
        for (int index = 0; index < lines.size(); ++index) {
            const QRectF line(box.left(), box.top() + index * lineHeight, box.width(), lineHeight);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(index));
        }
    }
    return image;
}

// MARK: - Menu

QString StatusBarController::menuTitle(const QString& text)
{
    QString title = text;
    title.replace(QLatin1Char('\t'), QLatin1Char(' '));
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title;
}

void StatusBarController::buildMenu()
{
    if (!m_menu) {
        return;
    }
    m_menu->clear();
    QMenu* menu = m_menu.get();

    m_headerTitle = menu->addAction(QStringLiteral("Kelvra"));
    m_headerTitle->setObjectName(QStringLiteral("kelvra.tray.title"));
    m_headerTitle->setEnabled(false);
    m_connectSwitch = menu->addAction(KelvraBundleWords::standard("Connect"));
    m_connectSwitch->setObjectName(QStringLiteral("kelvra.tray.connect"));
    m_connectSwitch->setCheckable(true);
    connect(m_connectSwitch, &QAction::triggered, this, [this](bool checked) { toggleConnection(checked); });
    applySwitch();

    auto* groups = new QMenu(KelvraBundleWords::standard("Group"), menu);
    groups->setObjectName(QStringLiteral("kelvra.tray.groups"));
    m_groupsItem = menu->addMenu(groups);
    m_groupsItem->setObjectName(QStringLiteral("kelvra.tray.groupsItem"));
    m_groupsItem->setVisible(false);

    auto* profiles = new QMenu(KelvraBundleWords::standard("Profile"), menu);
    profiles->setObjectName(QStringLiteral("kelvra.tray.profiles"));
    m_profilesItem = menu->addMenu(profiles);
    m_profilesItem->setObjectName(QStringLiteral("kelvra.tray.profilesItem"));
    m_profilesItem->setVisible(false);

    m_currentRegionItem = menu->addAction(QString());
    m_currentRegionItem->setObjectName(QStringLiteral("kelvra.tray.region"));
    m_currentRegionItem->setEnabled(false);

    QAction* regions = menu->addAction(KelvraBundleWords::standard("Regions…"));
    regions->setObjectName(QStringLiteral("kelvra.tray.regions"));
    connect(regions, &QAction::triggered, this, [this] { m_environment.openApp(); });
    menu->addSeparator();
    QAction* open = menu->addAction(KelvraBundleWords::standard("Open"));
    open->setObjectName(QStringLiteral("kelvra.tray.open"));
    connect(open, &QAction::triggered, this, [this] { m_environment.openApp(); });
    QAction* quit = menu->addAction(KelvraBundleWords::standard("Quit"));
    quit->setObjectName(QStringLiteral("kelvra.tray.quit"));
    // Always the end of the program, whatever closing the window does.
    connect(quit, &QAction::triggered, this, [this] { m_environment.quit(); });

    reloadProfilesMenu();
}

void StatusBarController::menuWillOpen()
{
    // The pointer is a parameter, not a capture: the coroutine's frame keeps its parameters,
    // while captures live in the lambda object, which is gone once this function returns.
    [](QPointer<StatusBarController> self) -> QCoro::Task<void> {
        if (self && !self->m_environments.extensionProfile()) {
            co_await self->m_environments.reload();
        }
        if (self) {
            self->applySwitch();
        }
    }(this);
    if (m_currentRegionItem) {
        const std::optional<KelvraRegionItem> region = m_environment.selectedRegion ? m_environment.selectedRegion() : std::nullopt;
        if (!region) {
            m_currentRegionItem->setText(KelvraBundleWords::standard("Region not selected"));
        } else {
            QStringList parts;
            if (region->flagEmoji && !region->flagEmoji->isEmpty()) {
                parts << *region->flagEmoji;
            }
            if (!region->countryName.isEmpty()) {
                parts << region->countryName;
            }
            m_currentRegionItem->setText(menuTitle(parts.join(QLatin1Char(' '))));
        }
    }
    setHighlighted(true);
    reloadProfilesMenu();
}

void StatusBarController::menuDidClose() { setHighlighted(false); }

QCoro::Task<void> StatusBarController::reloadProfilesMenu()
{
    QPointer<StatusBarController> self(this);
    const quint64 run = ++m_profilesReload;
    auto current = [self, run] { return self && self->m_profilesReload == run && self->m_profilesItem && self->m_profilesItem->menu(); };
    if (!current()) {
        co_return;
    }
    QList<Profile> profiles;
    try {
        profiles = co_await ProfileManager::list();
    } catch (const std::exception& error) {
        if (current()) {
            self->m_profilesItem->menu()->clear();
        }
        kStatusBarControllerLog.info(QStringLiteral("cannot list the profiles: ") + describeError(error));
        co_return;
    }
    if (!current()) {
        co_return;
    }
    std::optional<qint64> selected;
    if (!profiles.isEmpty()) {
        selected = co_await SharedPreferences::selectedProfileID.getAsync();
        const bool known = std::any_of(profiles.begin(), profiles.end(), [&](const Profile& profile) { return profile.id == selected; });
        if (!known) {
            selected = profiles.first().id;
            co_await SharedPreferences::selectedProfileID.setAsync(selected.value_or(0));
        }
        if (!current()) {
            co_return;
        }
    }
    // Only the latest run fills the submenu, so overlapping runs never show a profile twice.
    QMenu* submenu = self->m_profilesItem->menu();
    submenu->clear();
    if (profiles.isEmpty()) {
        QAction* empty = submenu->addAction(KelvraBundleWords::standard("Empty profiles"));
        empty->setObjectName(QStringLiteral("kelvra.tray.profiles.empty"));
        empty->setEnabled(false);
        co_return;
    }
    for (const Profile& profile : profiles) {
        QAction* item = submenu->addAction(menuTitle(profile.name));
        item->setCheckable(true);
        item->setChecked(profile.id == selected);
        item->setData(QVariant::fromValue(profile.id.value_or(0)));
        const qint64 id = profile.id.value_or(0);
        connect(item, &QAction::triggered, self, [raw = self.data(), id] { raw->selectProfile(id); });
    }
}

void StatusBarController::selectProfile(qint64 id)
{
    QPointer<StatusBarController> self(this);
    [](QPointer<StatusBarController> self, qint64 id) -> QCoro::Task<void> {
        co_await SharedPreferences::selectedProfileID.setAsync(id);
        if (!self) {
            co_return;
        }
        Q_EMIT self->m_environments.selectedProfileUpdate();
        if (self->active()) {
            try {
                co_await self->m_environments.extensionProfile()->reloadService();
            } catch (const std::exception& error) {
                if (self) {
                    self->presentError(describeError(error));
                }
            }
            if (!self) {
                co_return;
            }
        }
        co_await self->reloadProfilesMenu();
        if (self) {
            Q_EMIT self->commandFinished();
        }
    }(self, id);
}

// MARK: - Connect switch

std::pair<bool, bool> StatusBarController::switchState(TunnelStatus status)
{
    switch (status) {
    case TunnelStatus::disconnected:
        return { true, false };
    case TunnelStatus::connecting:
    case TunnelStatus::connected:
    case TunnelStatus::reasserting:
        return { true, true };
    case TunnelStatus::disconnecting:
        return { false, true };
    case TunnelStatus::invalid:
        break;
    }
    return { false, false };
}

void StatusBarController::applyProfile() { applySwitch(); }

void StatusBarController::applySwitch()
{
    if (!m_connectSwitch) {
        return;
    }
    ExtensionProfile* profile = m_environments.extensionProfile();
    bool enabled = true;
    bool on = false;
    QString title = KelvraBundleWords::standard("Connect");
    if (profile) {
        std::tie(enabled, on) = switchState(profile->status());
    } else if (m_environments.extensionProfileLoading()) {
        // Loading: the switch waits, and keeps its position.
        enabled = false;
        on = m_connectSwitch->isChecked();
        title = QStringLiteral("…");
    }
    m_connectSwitch->setText(title);
    m_connectSwitch->setChecked(on);
    // While a connect or stop the switch started runs, a second flip would run both at once.
    m_connectSwitch->setEnabled(enabled && !m_switchBusy);
}

QCoro::Task<void> StatusBarController::toggleConnection(bool on)
{
    if (m_switchBusy) {
        co_return;
    }
    QPointer<StatusBarController> self(this);
    m_switchBusy = true;
    applySwitch();
    if (m_connectSwitch) {
        m_connectSwitch->setChecked(on);
    }
    std::optional<QString> failure;
    bool restore = false;
    if (on) {
        const bool ready = m_environment.prepareConnect ? co_await m_environment.prepareConnect() : false;
        if (!self) {
            co_return;
        }
        if (ready) {
            try {
                co_await self->m_environment.connect();
                if (self) {
                    co_await self->m_environments.reload();
                }
            } catch (const std::exception& error) {
                failure = describeError(error);
            }
        } else {
            // Not ready (no prepared profile, or the VPN disclosure not accepted yet): the
            // main window tells the user why.
            self->m_switchBusy = false;
            self->applySwitch();
            if (self->m_connectSwitch) {
                self->m_connectSwitch->setChecked(false);
            }
            self->m_environment.openApp();
            Q_EMIT self->commandFinished();
            co_return;
        }
    } else if (ExtensionProfile* profile = m_environments.extensionProfile()) {
        try {
            co_await m_environment.stop(*profile);
        } catch (const std::exception& error) {
            failure = describeError(error);
            restore = true;
        }
    }
    if (!self) {
        co_return;
    }
    self->m_switchBusy = false;
    self->applySwitch();
    if (failure) {
        if (self->m_connectSwitch) {
            self->m_connectSwitch->setChecked(restore);
        }
        self->presentError(*failure);
    }
    if (self) {
        Q_EMIT self->commandFinished();
    }
}

// MARK: - Groups

bool StatusBarController::active() const
{
    const ExtensionProfile* profile = m_environments.extensionProfile();
    if (!profile) {
        return false;
    }
    const TunnelStatus status = profile->status();
    return status == TunnelStatus::connecting || status == TunnelStatus::connected || status == TunnelStatus::reasserting
        || status == TunnelStatus::disconnecting;
}

void StatusBarController::updateGroupsAvailability()
{
    const bool isActive = active();
    if (m_groupsItem) {
        m_groupsItem->setVisible(isActive);
    }
    if (isActive) {
        m_environments.connectCommandClient();
    }
    refreshURLTestStates();
}

namespace {

QList<ZovavuOutboundGroup> selectableGroups(const QList<ZovavuOutboundGroup>& groups)
{
    QList<ZovavuOutboundGroup> selectable;
    for (const ZovavuOutboundGroup& group : groups) {
        if (group.selectable) {
            selectable.append(group);
        }
    }
    return selectable;
}

} // namespace

void StatusBarController::applyGroups(const std::optional<QList<ZovavuOutboundGroup>>& groups)
{
    m_currentGroups = groups.value_or(QList<ZovavuOutboundGroup>());
    if (!m_groupsItem || !m_groupsItem->menu()) {
        return;
    }
    const QList<ZovavuOutboundGroup> selectable = selectableGroups(m_currentGroups);
    if (selectable.isEmpty()) {
        m_groupsItem->setVisible(false);
        refreshURLTestStates();
        return;
    }
    m_groupsItem->setVisible(active());
    QStringList order;
    QHash<QString, QStringList> outbounds;
    for (const ZovavuOutboundGroup& group : selectable) {
        order.append(group.tag);
        QStringList tags;
        for (const ZovavuOutboundGroupItem& item : group.items) {
            tags.append(item.tag);
        }
        outbounds.insert(group.tag, tags);
    }
    if (order == m_groupOrder && outbounds == m_outboundOrderByGroup && m_urlTestAllItem && !m_groupMenuItems.isEmpty()
        && updateGroupsMenuInPlace(selectable)) {
        refreshURLTestStates();
        return;
    }
    rebuildGroupsMenu(selectable);
    m_groupOrder = order;
    m_outboundOrderByGroup = outbounds;
    refreshURLTestStates();
}

void StatusBarController::rebuildGroupsMenu(const QList<ZovavuOutboundGroup>& groups)
{
    QMenu* submenu = m_groupsItem->menu();
    // The old group submenus are children of this one and go with clear().
    for (QAction* action : submenu->actions()) {
        if (QMenu* child = action->menu()) {
            child->deleteLater();
        }
    }
    submenu->clear();
    m_urlTestGroupItems.clear();
    m_groupMenuItems.clear();
    m_groupOutboundItems.clear();

    m_urlTestAllItem = submenu->addAction(KelvraBundleWords::standard("URLTest"));
    m_urlTestAllItem->setObjectName(QStringLiteral("kelvra.tray.urlTestAll"));
    connect(m_urlTestAllItem, &QAction::triggered, this, [this] { urlTestAllGroups(); });
    QAction* closeAll = submenu->addAction(KelvraBundleWords::standard("Close All Connections"));
    closeAll->setObjectName(QStringLiteral("kelvra.tray.closeAll"));
    connect(closeAll, &QAction::triggered, this, [this] { closeAllConnections(); });
    submenu->addSeparator();

    for (const ZovavuOutboundGroup& group : groups) {
        auto* groupMenu = new QMenu(menuTitle(group.tag), submenu);
        QAction* urlTest = groupMenu->addAction(KelvraBundleWords::standard("URLTest"));
        const QString tag = group.tag;
        connect(urlTest, &QAction::triggered, this, [this, tag] { urlTestGroup(tag); });
        m_urlTestGroupItems.insert(tag, urlTest);
        groupMenu->addSeparator();
        QHash<QString, QPointer<QAction>> items;
        for (const ZovavuOutboundGroupItem& outbound : group.items) {
            QAction* item = groupMenu->addAction(QString());
            item->setCheckable(true);
            item->setData(QVariantMap { { QStringLiteral("groupTag"), tag }, { QStringLiteral("outboundTag"), outbound.tag } });
            const QString outboundTag = outbound.tag;
            connect(item, &QAction::triggered, this, [this, tag, outboundTag] { selectOutbound(tag, outboundTag); });
            items.insert(outbound.tag, item);
        }
        m_groupOutboundItems.insert(tag, items);
        layOutOutboundTitles(group);
        QAction* groupItem = submenu->addMenu(groupMenu);
        m_groupMenuItems.insert(tag, groupItem);
    }
}

bool StatusBarController::updateGroupsMenuInPlace(const QList<ZovavuOutboundGroup>& groups)
{
    for (const ZovavuOutboundGroup& group : groups) {
        const auto recorded = m_groupOutboundItems.constFind(group.tag);
        if (recorded == m_groupOutboundItems.constEnd()) {
            return false;
        }
        for (const ZovavuOutboundGroupItem& outbound : group.items) {
            if (!recorded->value(outbound.tag)) {
                return false;
            }
        }
    }
    for (const ZovavuOutboundGroup& group : groups) {
        layOutOutboundTitles(group);
    }
    return true;
}

std::optional<QColor> StatusBarController::delayColor(qint32 delay)
{
    if (delay < 1) {
        return std::nullopt;
    }
    if (delay < 800) {
        return QColor(0x34, 0xc7, 0x59);
    }
    if (delay < 1500) {
        return QColor(0xff, 0xcc, 0x00);
    }
    return QColor(0xff, 0x95, 0x00);
}

void StatusBarController::layOutOutboundTitles(const ZovavuOutboundGroup& group)
{
    const QHash<QString, QPointer<QAction>> items = m_groupOutboundItems.value(group.tag);
    for (const ZovavuOutboundGroupItem& outbound : group.items) {
        QAction* item = items.value(outbound.tag);
        if (!item) {
            continue;
        }
        item->setChecked(group.selected == outbound.tag);
        // The tab puts the delay into the menu's second column, right-aligned by the menu.
        const QString delay = outbound.urlTestDelay >= 1 ? QString::number(outbound.urlTestDelay) + QStringLiteral("ms") : QString();
        item->setText(menuTitle(outbound.tag) + QLatin1Char('\t') + delay);
        const std::optional<QColor> color = delayColor(outbound.urlTestDelay);
        item->setIcon(color ? delayMark(*color) : QIcon());
    }
}

void StatusBarController::refreshURLTestStates()
{
    const bool hasGroups = !selectableGroups(m_currentGroups).isEmpty();
    const bool isActive = active();
    const QString running = KelvraBundleWords::standard("URLTest") + QStringLiteral(" …");
    if (m_urlTestAllItem) {
        m_urlTestAllItem->setEnabled(hasGroups && isActive && m_urlTestingGroups.isEmpty() && !m_urlTestingAll);
        m_urlTestAllItem->setText(m_urlTestingAll ? running : KelvraBundleWords::standard("URLTest"));
        m_urlTestAllItem->setVisible(hasGroups && isActive);
    }
    for (auto it = m_urlTestGroupItems.cbegin(); it != m_urlTestGroupItems.cend(); ++it) {
        if (!it.value()) {
            continue;
        }
        const bool loading = m_urlTestingGroups.contains(it.key());
        it.value()->setEnabled(isActive && !loading && !m_urlTestingAll);
        it.value()->setText(loading ? running : KelvraBundleWords::standard("URLTest"));
    }
}

void StatusBarController::urlTestAllGroups()
{
    const QList<ZovavuOutboundGroup> groups = selectableGroups(m_currentGroups);
    if (groups.isEmpty() || !active() || m_urlTestingAll) {
        return;
    }
    m_urlTestingAll = true;
    refreshURLTestStates();
    [](QPointer<StatusBarController> self, QList<ZovavuOutboundGroup> groups) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            const auto client = CommandTarget::standaloneClient();
            for (const ZovavuOutboundGroup& group : groups) {
                co_await client->urlTest(group.tag);
                if (!self) {
                    co_return;
                }
            }
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (!self) {
            co_return;
        }
        if (failure) {
            self->presentError(*failure);
        }
        if (self) {
            self->m_urlTestingAll = false;
            self->refreshURLTestStates();
            Q_EMIT self->commandFinished();
        }
    }(this, groups);
}

void StatusBarController::urlTestGroup(const QString& tag)
{
    if (!active() || m_urlTestingAll || m_urlTestingGroups.contains(tag)) {
        return;
    }
    m_urlTestingGroups.insert(tag);
    refreshURLTestStates();
    [](QPointer<StatusBarController> self, QString tag) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            co_await CommandTarget::standaloneClient()->urlTest(tag);
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (!self) {
            co_return;
        }
        if (failure) {
            self->presentError(*failure);
        }
        if (self) {
            self->m_urlTestingGroups.remove(tag);
            self->refreshURLTestStates();
            Q_EMIT self->commandFinished();
        }
    }(this, tag);
}

void StatusBarController::runEngineCommand(std::function<QCoro::Task<void>(ZovavuStandaloneCommandClient&)> command)
{
    // Asynchronous with the client's time-out: the interface never waits on the engine.
    [](QPointer<StatusBarController> self, std::function<QCoro::Task<void>(ZovavuStandaloneCommandClient&)> command) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            const auto client = CommandTarget::standaloneClient();
            co_await command(*client);
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
        if (self && failure) {
            self->presentError(*failure);
        }
        if (self) {
            Q_EMIT self->commandFinished();
        }
    }(this, std::move(command));
}

void StatusBarController::selectOutbound(const QString& groupTag, const QString& outboundTag)
{
    // The check marks follow with the engine's next group list.
    runEngineCommand([groupTag, outboundTag](ZovavuStandaloneCommandClient& client) { return client.selectOutbound(groupTag, outboundTag); });
}

void StatusBarController::closeAllConnections()
{
    runEngineCommand([](ZovavuStandaloneCommandClient& client) { return client.closeConnections(); });
}

void StatusBarController::presentError(const QString& description)
{
    kStatusBarControllerLog.error(QStringLiteral("status menu command failed: ") + description);
    if (m_environment.presentError) {
        m_environment.presentError(description);
    }
}

} // namespace kelvra
