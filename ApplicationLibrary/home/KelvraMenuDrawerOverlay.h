#pragma once
// The main window's menu: over the whole home, a header with the wordmark, this build's
// version, a link to a newer store version when one is known and a close button, then one
// row per product screen. Each row runs one closure of the home, which closes the menu and
// opens the screen's sheet; the close button and Escape close it. Every time the drawer shows, it asks the update store for a
// check (the store decides whether one is due). While it shows, Tab goes round its own
// controls, and the keyboard returns to where it was when it closes.

#include "ApplicationLibrary/home/KelvraMenuGlyphKind.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraAppUpdateStore;
class KelvraFocusScope;
class KelvraHitAreaButton;
class KelvraMenuActionRow;
class KelvraTextLabel;

class KelvraMenuDrawerOverlay : public QWidget {
    Q_OBJECT

public:
    struct MenuItem {
        QString id;
        KelvraMenuGlyphKind icon;
        QString title;
        std::function<void()> action;
    };

    struct Actions {
        std::function<void()> onDismiss;
        std::function<void()> onAccountTap;
        std::function<void()> onDevicesTap;
        std::function<void()> onLanguageTap;
        std::function<void()> onRegionTap;
        std::function<void()> onAppFilterTap;
        std::function<void()> onMacAppFilterTap;
        std::function<void()> onPrivacyTap;
        std::function<void()> onSupportTap;
        std::function<void()> onAboutTap;
    };

    static constexpr int topInset = 16;
    static constexpr int headerInset = 24;
    static constexpr int headerBottom = 28;
    static constexpr int closeSide = 44;
    static constexpr int listInset = 8;
    static constexpr int rowSpacing = 2;

    // `openUrl` opens the update link (the desktop's default handler when absent).
    KelvraMenuDrawerOverlay(KelvraStrings strings, KelvraLanguage language, KelvraAppUpdateStore& appUpdates, Actions actions,
        std::function<void(const QUrl&)> openUrl = {}, QWidget* parent = nullptr);

    // The rows in order; "macAppFilter" follows "appFilter" when the tunnel runs as a
    // system service.
    static QList<MenuItem> items(const KelvraStrings& strings, KelvraLanguage language, const Actions& actions, bool useSystemExtension);
    // The devices row's title in the interface language.
    static QString devicesTitle(KelvraLanguage language);
    // "v" directly followed by the version.
    static QString versionLine();

    void setStrings(KelvraStrings strings, KelvraLanguage language);

    const QList<KelvraMenuActionRow*>& rows() const { return m_rows; }
    KelvraTextLabel* version() const { return m_version; }
    KelvraHitAreaButton* updateLink() const { return m_update; }
    KelvraHitAreaButton* closeButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QWidget* buildHeader();
    void buildRows();
    void dismiss();
    void refreshUpdateLink();

    KelvraStrings m_strings;
    KelvraLanguage m_language;
    KelvraAppUpdateStore& m_appUpdates;
    Actions m_actions;
    std::function<void(const QUrl&)> m_openUrl;
    KelvraTextLabel* m_version = nullptr;
    KelvraHitAreaButton* m_update = nullptr;
    KelvraTextLabel* m_updateTitle = nullptr;
    KelvraHitAreaButton* m_close = nullptr;
    QWidget* m_list = nullptr;
    QList<KelvraMenuActionRow*> m_rows;
    KelvraFocusScope* m_focusScope;
};

} // namespace kelvra
