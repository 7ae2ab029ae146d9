/*
 * Builds the settings root: a section of links to the registered pages and an About section of web
 * links. A page link carries only a page value; the destination set up in the constructor turns
 * that value into a widget when it is needed, from its own copy of the page table. Web links run
 * through one replaceable function, which the buttons and their menu entries copy. The tray
 * bindings sit in a shared object, so replacing them later also reaches the destination.
 */
#include "ApplicationLibrary/settings/SettingView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/RequestReviewButton0.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/SettingsAddresses.h"
#include "ApplicationLibrary/settings/SymbolLabel.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TunnelControl.h"

#include <QDesktopServices>
#include <QMenu>
#include <QMetaEnum>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Array order is row order. A page left out here gets no row in the first section; sponsors is
// linked from About instead.
constexpr SettingsPage kListed[] = { SettingsPage::app, SettingsPage::core, SettingsPage::packetTunnel, SettingsPage::onDemandRules,
    SettingsPage::profileOverride, SettingsPage::remoteControl };

// The documentation addresses go through the word tables first, so a translation can point
// to a translated site.
QString translatedAddress(const QString& address) { return address.isEmpty() ? address : KelvraBundleWords::standard(address); }

} // namespace

// Uses the enumerator's own name, so SettingsPage::core gives kelvra.settings.link.core; renaming
// an enumerator changes the object name with it.
QString SettingView::linkName(SettingsPage page)
{
    return QStringLiteral("kelvra.settings.link.") + QString::fromLatin1(QMetaEnum::fromType<SettingsPage>().valueToKey(int(page)));
}

// An empty `openURL` falls back to the desktop's default handler for addresses. `environments` and
// `tunnel` are kept only as guarded pointers, so either may be destroyed before this view.
SettingView::SettingView(ExtensionEnvironments& environments, TunnelControl& tunnel, const SettingsPageTable& pages, OpenURL openURL,
                         QWidget* parent)
    : QWidget(parent)
    , m_openURL(openURL ? std::move(openURL) : OpenURL([](const QUrl& url) { QDesktopServices::openUrl(url); }))
    , m_trayBindings(std::make_shared<KelvraEnvironmentValues>())
{
    setObjectName(QStringLiteral("kelvra.settings.root"));
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("Settings")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    GroupedForm* form = groupedForm();
    form->setObjectName(QStringLiteral("kelvra.settings.form"));
    auto* links = new FormSection;
    links->setObjectName(QStringLiteral("kelvra.settings.pages"));
    for (SettingsPage page : kListed) {
        // An unregistered page gets no row, so pages must be registered before this view is built.
        if (pages.isRegistered(page)) {
            NavigationLink* link = valueLink(page, SettingsPageTable::label(page));
            link->setObjectName(linkName(page));
            links->addRow(link);
        }
    }
    form->add(links);
    form->add(aboutSection(pages));
    layout->addWidget(form);

    // The table is copied: the pages stay buildable whatever becomes of the caller's table.
    QPointer<ExtensionEnvironments> env(&environments);
    QPointer<TunnelControl> door(&tunnel);
    valueDestination<SettingsPage>(this, [table = pages, env, door, tray = m_trayBindings](const SettingsPage& page) -> QWidget* {
        // With either object gone there is nothing to build the page from, so no widget is
        // returned.
        if (!env || !door) {
            return nullptr;
        }
        return table.contentView(page, *env, *door, *tray);
    });
}

// Assigns into the shared object rather than replacing the pointer: the destination holds the same
// pointer and passes the new bindings to the next page it builds.
void SettingView::setTrayBindings(KelvraEnvironmentValues trayBindings) { *m_trayBindings = std::move(trayBindings); }

QWidget* SettingView::aboutSection(const SettingsPageTable& pages)
{
    auto* about = new FormSection(KelvraBundleWords::standard(QStringLiteral("About")));
    about->setObjectName(QStringLiteral("kelvra.settings.about"));
    // addressLink returns null for an address that yields no URL, and the row is then left out.
    if (QWidget* link = addressLink(QStringLiteral("Documentation"), QStringLiteral("doc.on.doc.fill"),
            translatedAddress(SettingsAddresses::documentation()), QStringLiteral("kelvra.settings.documentation"),
            { { QStringLiteral("Changelog"), translatedAddress(SettingsAddresses::changelog()) },
                { QStringLiteral("Configuration"), translatedAddress(SettingsAddresses::configuration()) } })) {
        about->addRow(link);
    }
    if (QWidget* link = addressLink(QStringLiteral("Source Code"), QStringLiteral("pills.fill"), SettingsAddresses::source(),
            QStringLiteral("kelvra.settings.source"), { { QStringLiteral("Releases"), SettingsAddresses::releases() } })) {
        about->addRow(link);
    }
    // The desktop has no store rating prompt: the button stays hidden unless one is plugged in.
    RequestReviewButton0* review = makeRequestReviewButton(symbolLabel(QStringLiteral("Rate on the App Store"), QStringLiteral("text.bubble.fill")));
    review->setObjectName(QStringLiteral("kelvra.settings.review"));
    about->addRow(review);
    if (Variant::useSystemExtension && pages.isRegistered(SettingsPage::sponsors)) {
        NavigationLink* sponsors = valueLink(SettingsPage::sponsors, SettingsPageTable::label(SettingsPage::sponsors));
        sponsors->setObjectName(linkName(SettingsPage::sponsors));
        about->addRow(sponsors);
    }
    return about;
}

QWidget* SettingView::addressLink(const QString& title, const QString& symbol, const QString& address, const QString& name,
                                  const QList<std::pair<QString, QString>>& menu)
{
    const QUrl url = SettingsAddresses::toURL(address);
    if (url.isEmpty()) {
        return nullptr;
    }
    const OpenURL open = m_openURL;
    auto* button = new AccentPlainButton(symbolLabel(title, symbol), [open, url] { open(url); });
    button->setObjectName(name);
    auto* contextMenu = new QMenu(button);
    contextMenu->setObjectName(name + QStringLiteral(".menu"));
    for (const auto& [entry, entryAddress] : menu) {
        const QUrl entryURL = SettingsAddresses::toURL(entryAddress);
        // An entry without a URL is dropped alone; its siblings stay.
        if (entryURL.isEmpty()) {
            continue;
        }
        // Qt takes a single ampersand in a menu text as a shortcut mark, so it is doubled to show
        // as itself.
        QAction* action = contextMenu->addAction(KelvraBundleWords::standard(entry).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // Named after the untranslated entry, for example kelvra.settings.source.releases, so the
        // name is the same in all languages.
        action->setObjectName(name + QLatin1Char('.') + entry.toLower());
        QObject::connect(action, &QAction::triggered, button, [open, entryURL] { open(entryURL); });
    }
    // With no entry left the button keeps its default policy, and no empty menu opens.
    if (!contextMenu->isEmpty()) {
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(button, &QWidget::customContextMenuRequested, button,
            [button, contextMenu](const QPoint& point) { contextMenu->popup(button->mapToGlobal(point)); });
    }
    return button;
}

} // namespace kelvra
