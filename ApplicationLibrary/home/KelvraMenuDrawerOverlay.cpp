/*
 * Builds the menu drawer as a column of a header and a list of rows. The static items() turns
 * strings, language and closures into row data, and buildRows turns that data into widgets, so a
 * language change replaces the rows while the header keeps its widgets. Showing the drawer asks
 * the update store for a check, and the store's change signal shows or hides the update link. The
 * drawer does not hide itself: the close button and Escape both end in the onDismiss closure,
 * which has to do it.
 */
#include "ApplicationLibrary/home/KelvraMenuDrawerOverlay.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraBrandWordmark.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraFocusScope.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraMenuActionRow.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/home/KelvraAppUpdateStore.h"
#include "ApplicationLibrary/home/KelvraMenuItemIcon.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/core/Variant.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace kelvra {
namespace {

QColor rowIconColor()
{
    QColor color(Qt::white);
    color.setAlphaF(0.84);
    return color;
}

QLabel* symbol(const QString& name, const QColor& color, int side, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The pixmap is made for the parent's pixel ratio, or for 1.0 without a parent, and is not
    // made again if that ratio changes later.
    label->setPixmap(KelvraIcons::tintedPixmap(name, color, QSize(side, side), parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(side, side);
    // Mouse events pass through the picture, so a press on it reaches the button underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

// The update store is held by reference and must outlive the drawer. An empty openUrl is replaced
// by the desktop's handler here, so the link's action can call m_openUrl without testing it.
KelvraMenuDrawerOverlay::KelvraMenuDrawerOverlay(KelvraStrings strings, KelvraLanguage language, KelvraAppUpdateStore& appUpdates,
    Actions actions, std::function<void(const QUrl&)> openUrl, QWidget* parent)
    : QWidget(parent)
    , m_strings(std::move(strings))
    , m_language(language)
    , m_appUpdates(appUpdates)
    , m_actions(std::move(actions))
    , m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("kelvra.menu"));
    setAttribute(Qt::WA_StyledBackground, false);
    KelvraAppBackground::attach(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, topInset, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    m_list = new QWidget(this);
    // buildRows casts this layout back to QVBoxLayout, so its type must not change here alone.
    auto* list = new QVBoxLayout(m_list);
    list->setContentsMargins(listInset, 0, listInset, 0);
    list->setSpacing(rowSpacing);
    column->addWidget(m_list);
    // The stretch takes the spare height, which keeps the rows together under the header.
    column->addStretch(1);
    buildRows();

    QObject::connect(&m_appUpdates, &KelvraAppUpdateStore::updateURLChanged, this, &KelvraMenuDrawerOverlay::refreshUpdateLink);
    // The signal tells of later changes, so an address the store already holds needs this first
    // call. It uses m_update, which buildHeader has to create before.
    refreshUpdateLink();
    // Escape closes the drawer as its close button does, wherever the keyboard is in the window.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, this, &KelvraMenuDrawerOverlay::dismiss);
    // focusNextPrevChild uses this pointer without a test, so it must be set before the drawer can
    // receive a Tab press.
    m_focusScope = new KelvraFocusScope(*this);
}

bool KelvraMenuDrawerOverlay::focusNextPrevChild(bool next) { return m_focusScope->moveFocus(next); }

void KelvraMenuDrawerOverlay::dismiss()
{
    // Without a closure the close button and Escape do nothing.
    if (m_actions.onDismiss) {
        m_actions.onDismiss();
    }
}

QString KelvraMenuDrawerOverlay::devicesTitle(KelvraLanguage language)
{
    switch (language.value()) {
    case KelvraLanguage::ru:
        return QStringLiteral("Устройства");
    // Both Chinese variants share one title, and a language without a case of its own gets the
    // English one.
    case KelvraLanguage::zh:
    case KelvraLanguage::zhHant:
        return QStringLiteral("设备");
    default:
        return QStringLiteral("Devices");
    }
}

QString KelvraMenuDrawerOverlay::versionLine() { return QStringLiteral("v") + KelvraUiConfig::version(); }

// Works from its arguments alone, so the rows can be listed without a drawer. An action may be
// empty; buildRows allows for that.
QList<KelvraMenuDrawerOverlay::MenuItem> KelvraMenuDrawerOverlay::items(
    const KelvraStrings& strings, KelvraLanguage language, const Actions& actions, bool useSystemExtension)
{
    QList<MenuItem> items {
        { QStringLiteral("account"), KelvraMenuGlyphKind::account, strings.menuAccount, actions.onAccountTap },
        { QStringLiteral("devices"), KelvraMenuGlyphKind::devices, devicesTitle(language), actions.onDevicesTap },
        { QStringLiteral("region"), KelvraMenuGlyphKind::region, strings.menuRegion, actions.onRegionTap },
        { QStringLiteral("appFilter"), KelvraMenuGlyphKind::apps, KelvraBundleWords::standard(QStringLiteral("Routing")), actions.onAppFilterTap },
        { QStringLiteral("privacy"), KelvraMenuGlyphKind::privacy, strings.menuPrivacy, actions.onPrivacyTap },
        { QStringLiteral("support"), KelvraMenuGlyphKind::support, strings.menuSupport, actions.onSupportTap },
        { QStringLiteral("about"), KelvraMenuGlyphKind::about, strings.menuAbout, actions.onAboutTap },
        { QStringLiteral("language"), KelvraMenuGlyphKind::language, strings.menuLanguage, actions.onLanguageTap },
    };
    if (useSystemExtension) {
        for (qsizetype index = 0; index < items.size(); ++index) {
            // The row is placed by id, not by a fixed position, so it stays behind "appFilter" if
            // the table is reordered. At present that id is at index 3, so the new row lands at 4,
            // "privacy" moves to 5 and the list grows from eight rows to nine.
            if (items[index].id == QLatin1String("appFilter")) {
                items.insert(index + 1,
                    { QStringLiteral("macAppFilter"), KelvraMenuGlyphKind::appFilter, strings.menuAppFilter, actions.onMacAppFilterTap });
                // One insertion is enough, and leaving now avoids walking on through a list that
                // has just grown.
                break;
            }
        }
    }
    return items;
}

// Creates the version label, the update link and the close button that other methods use later.
// The widgets hang below the header, so Qt deletes them with the drawer.
QWidget* KelvraMenuDrawerOverlay::buildHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(headerInset, 0, headerInset, headerBottom);
    row->setSpacing(0);

    // The layout starts without a parent; row takes it over in addLayout below.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(new KelvraBrandWordmark(32, KelvraColors::textPrimary(), 0, KelvraBrandWordmark::Style::Standard, header), 0, Qt::AlignLeading);
    m_version = new KelvraTextLabel(versionLine(), KelvraTypography::caption(), KelvraColors::textSecondary(), header);
    m_version->setObjectName(QStringLiteral("kelvra.menu.version"));
    texts->addWidget(m_version, 0, Qt::AlignLeading);

    m_update = new KelvraHitAreaButton(header);
    m_update->setObjectName(QStringLiteral("kelvra.menu.update"));
    auto* link = new QWidget(m_update);
    auto* linkRow = new QHBoxLayout(link);
    // The margins above and below make the link taller than its text, which gives a larger area to
    // press.
    linkRow->setContentsMargins(0, 6, 0, 6);
    linkRow->setSpacing(6);
    linkRow->addWidget(symbol(QStringLiteral("arrow.down.circle.fill"), KelvraColors::accent(), 16, link));
    m_updateTitle = new KelvraTextLabel(KelvraAppUpdateStore::updateTitle(), KelvraTypography::bodyLargeStrong(), KelvraColors::accent(), link);
    linkRow->addWidget(m_updateTitle);
    m_update->setContent(link);
    // Only an address the store checked is ever handed to the desktop.
    m_update->setAction([this] {
        // The address is read at the moment of the press, not when the link is built, because the
        // store may have changed it since. If there is none, the press does nothing.
        if (const std::optional<QUrl>& url = m_appUpdates.updateURL()) {
            m_openUrl(*url);
        }
    });
    texts->addWidget(m_update, 0, Qt::AlignLeading);
    row->addLayout(texts);
    row->addStretch(1);

    m_close = new KelvraHitAreaButton(header);
    // The button is 44 pixels square around a 17 pixel cross, so it is easier to hit than the
    // picture alone.
    m_close->setFixedSize(closeSide, closeSide);
    m_close->setContent(symbol(QStringLiteral("xmark"), KelvraColors::textSecondary(), 17, m_close));
    m_close->setAction([this] { dismiss(); });
    row->addWidget(m_close, 0, Qt::AlignTop);
    return header;
}

void KelvraMenuDrawerOverlay::buildRows()
{
    // Deleting a row widget also takes it out of the layout, so the new rows start from an empty
    // list. Pointers taken earlier from rows() are invalid after this.
    qDeleteAll(m_rows);
    m_rows.clear();
    auto* list = static_cast<QVBoxLayout*>(m_list->layout());
    for (const MenuItem& item : items(m_strings, m_language, m_actions, Variant::useSystemExtension)) {
        // The closure keeps its own copy of the action, because the item list is gone once the
        // loop ends.
        auto* row = new KelvraMenuActionRow(item.title, new KelvraMenuItemIcon(item.icon, rowIconColor()), [action = item.action] {
            if (action) {
                action();
            }
        }, m_list);
        // The name is built from the item's id, not its title, so it stays the same in every
        // language, as in "kelvra.menu.region".
        row->setObjectName(QStringLiteral("kelvra.menu.") + item.id);
        list->addWidget(row);
        m_rows.append(row);
    }
}

void KelvraMenuDrawerOverlay::setStrings(KelvraStrings strings, KelvraLanguage language)
{
    m_strings = std::move(strings);
    m_language = language;
    // The link's title is changed in place, while row titles are set at construction and need the
    // rebuild below. The version line holds no translated text and is left alone.
    m_updateTitle->setText(KelvraAppUpdateStore::updateTitle());
    buildRows();
}

// The link is hidden, not disabled, while no address is known.
void KelvraMenuDrawerOverlay::refreshUpdateLink() { m_update->setVisible(m_appUpdates.updateURL().has_value()); }

void KelvraMenuDrawerOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The link keeps its present state here; a new address arrives through the signal connected in
    // the constructor.
    m_appUpdates.check();
}

} // namespace kelvra
