// The connect button's state: every row of the button and title tables with the reason why
// no connection can start, and which language each of its texts follows.

#include "ApplicationLibrary/home/KelvraConnectButtonState.h"
#include "ApplicationLibrary/localization/KelvraStringCatalog.h"
#include "tests/home/HomeTestSupport.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace kelvra {
namespace {

using namespace kelvra::test;
using Mode = KelvraConnectButtonMode;

// The "connecting" row expects this literal and not an entry of the English strings, because the
// label follows the system's language. The table test pins the system to en_US, so the two agree
// there.
const QString kCancel = QStringLiteral("Cancel");

// Sets the three inputs the tables vary and leaves the rest of the state at its defaults. `busy`
// becomes the regions-loading flag, and `error` may stand beside it, which is how a preparation
// that failed while still loading is described.
KelvraProfileLifecycle::State lifecycle(bool ready, bool busy, std::optional<QString> error)
{
    KelvraProfileLifecycle::State state;
    state.profileReady = ready;
    state.isLoadingRegions = busy;
    state.profileError = std::move(error);
    return state;
}

// The region is the same each time and only the engine's state word varies, so a difference
// between two rows with an applied tunnel comes from that word: "coreReady" can count as running,
// "starting" does not.
std::optional<KelvraAppliedTunnel> applied(const QString& state)
{
    return KelvraAppliedTunnel { QStringLiteral("de-1"), QStringLiteral("Germany"), QStringLiteral("de"), state };
}

TEST(ConnectButtonState, EveryRowOfTheButtonAndTitleTables)
{
    // Has to live until the end of the test, since the Cancel label is looked up when a state is
    // resolved in the loop and not when the table is built.
    SystemLanguage system("en_US.UTF-8");
    const KelvraStrings t = KelvraStringCatalog::strings(KelvraLanguage::en);
    const auto ready = lifecycle(true, false, std::nullopt);
    const auto loading = lifecycle(false, true, std::nullopt);
    // The same loading flag as `loading` plus an error. On a disconnected tunnel the error changes
    // the button's label from `preparing` to `regionsLoading`, while the reason stays
    // `regionsLoading` in both cases.
    const auto failedWhileBusy = lifecycle(false, true, QStringLiteral("no_connectable_region"));
    const auto failed = lifecycle(false, false, QStringLiteral("no_connectable_region"));
    const auto core = applied(QStringLiteral("coreReady"));
    const auto starting = applied(QStringLiteral("starting"));

    struct Case {
        const char* name;
        TunnelStatus status;
        std::optional<KelvraAppliedTunnel> applied;
        KelvraProfileLifecycle::State lifecycle;
        Mode mode;
        QString label;
        bool enabled;
        QString title;
        bool coreReady;
        std::optional<QString> blockReason;
    };
    // Mode, title, engine flag and reason are checked apart because they do not move together. An
    // applied "coreReady" counts while connected or reasserting, but gives false while connecting
    // or invalid. Reasserting has a ready engine and still shows a transition. Disconnecting is
    // the one transition here whose button is disabled. The last row is connected with a failed
    // profile: the button still disconnects, yet the reason is `profileNotReady`.
    const Case cases[] = {
        { "connecting", TunnelStatus::connecting, core, ready, Mode::transition, kCancel, true, t.connecting, false, std::nullopt },
        { "connected with the engine running", TunnelStatus::connected, core, ready, Mode::disconnect, t.disconnect, true, t.connected, true,
            std::nullopt },
        { "connected, engine not reported", TunnelStatus::connected, std::nullopt, ready, Mode::transition, t.connecting, true, t.connecting,
            false, std::nullopt },
        { "connected, engine in another state", TunnelStatus::connected, starting, ready, Mode::transition, t.connecting, true,
            t.connecting, false, std::nullopt },
        { "reasserting with the engine running", TunnelStatus::reasserting, core, ready, Mode::transition, t.connecting, true,
            t.connecting, true, std::nullopt },
        { "disconnecting", TunnelStatus::disconnecting, std::nullopt, ready, Mode::transition, t.disconnecting, false, t.disconnecting,
            false, std::nullopt },
        { "disconnected, profile ready", TunnelStatus::disconnected, std::nullopt, ready, Mode::connect, t.connect, true, t.notConnected,
            false, std::nullopt },
        { "invalid is disconnected", TunnelStatus::invalid, core, ready, Mode::connect, t.connect, true, t.notConnected, false, std::nullopt },
        { "disconnected, regions loading", TunnelStatus::disconnected, std::nullopt, loading, Mode::disabled, t.preparing, false,
            t.notConnected, false, t.regionsLoading },
        { "disconnected, preparation failed while busy", TunnelStatus::disconnected, std::nullopt, failedWhileBusy, Mode::disabled,
            t.regionsLoading, false, t.notConnected, false, t.regionsLoading },
        { "disconnected, preparation failed", TunnelStatus::disconnected, std::nullopt, failed, Mode::disabled, t.profileNotReady, false,
            t.notConnected, false, t.profileNotReady },
        { "connected without a profile keeps its reason", TunnelStatus::connected, core, failed, Mode::disconnect, t.disconnect, true,
            t.connected, true, t.profileNotReady },
    };
    for (const Case& c : cases) {
        // The checks below are shared by all rows, so a failure would not say which row broke
        // without this name.
        SCOPED_TRACE(c.name);
        const KelvraConnectButtonState state = KelvraConnectButtonState::resolve(c.status, c.applied, c.lifecycle, t);
        // The status passes through unchanged: the "invalid" row has the button of a disconnected
        // tunnel, but its state must still report invalid.
        EXPECT_EQ(state.serviceStatus, c.status);
        EXPECT_EQ(state.buttonMode, c.mode);
        EXPECT_EQ(state.buttonLabel, c.label);
        EXPECT_EQ(state.buttonEnabled, c.enabled);
        EXPECT_EQ(state.statusTitle, c.title);
        EXPECT_EQ(state.coreReady, c.coreReady);
        // Compared with the input instead of a table column, because the flag is handed on as it
        // came, even in the last row, where it is false while the tunnel is connected.
        EXPECT_EQ(state.profileReady, c.lifecycle.profileReady);
        // An empty optional and a text differ here, so a row with std::nullopt also proves that no
        // reason is given.
        EXPECT_EQ(state.blockReason, c.blockReason);
    }
}

TEST(ConnectButtonState, JournalNamesOfTheModes)
{
    // Written out as literals so that renaming a mode in the code cannot change the word in the
    // journal unnoticed.
    EXPECT_EQ(journalName(Mode::connect), QStringLiteral("connect"));
    EXPECT_EQ(journalName(Mode::disconnect), QStringLiteral("disconnect"));
    EXPECT_EQ(journalName(Mode::disabled), QStringLiteral("disabled"));
    EXPECT_EQ(journalName(Mode::transition), QStringLiteral("transition"));
}

// "Cancel" follows the system; every other text the screen's language, where the two entries
// of the blocked button have their own texts only in English, Russian, Chinese and Japanese.
TEST(ConnectButtonState, LanguageRules)
{
    // The error text is arbitrary on purpose: the wording depends on there being an error and on
    // the loading flag, not on what the error says. Without an error the blocked label would be
    // `preparing`, and the label check below would fail.
    const auto loading = lifecycle(false, true, QStringLiteral("x"));
    const auto failed = lifecycle(false, false, QStringLiteral("x"));
    struct Case {
        const char* system;
        KelvraLanguage interface;
        QString cancel;
        QString regionsLoading;
        QString profileNotReady;
    };
    // System and interface languages differ in each row, so a text taken from the wrong one shows
    // up. Spanish falls back to the English texts for the two blocked entries, and zhHant expects
    // the simplified Chinese ones. In the first row a German system with a Russian interface gives
    // "Abbrechen" beside Russian reasons.
    const Case cases[] = {
        { "de_DE.UTF-8", KelvraLanguage::ru, QStringLiteral("Abbrechen"), QStringLiteral("Регионы ещё загружаются"),
            QStringLiteral("Профиль ещё не готов") },
        { "en_US.UTF-8", KelvraLanguage::es, QStringLiteral("Cancel"), QStringLiteral("Regions are still loading"),
            QStringLiteral("Profile is not ready yet") },
        { "ja_JP.UTF-8", KelvraLanguage::en, QStringLiteral("キャンセル"), QStringLiteral("Regions are still loading"),
            QStringLiteral("Profile is not ready yet") },
        { "fr_FR.UTF-8", KelvraLanguage::ja, QStringLiteral("Annuler"), QStringLiteral("地域情報を読み込んでいます"),
            QStringLiteral("接続設定の準備ができていません") },
        { "ar_EG.UTF-8", KelvraLanguage::zhHant, QStringLiteral("إلغاء"), QStringLiteral("地区仍在加载"), QStringLiteral("配置尚未就绪") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        // Made anew in each pass and before the first resolve, so the row's Cancel is looked up
        // under the row's own system language.
        SystemLanguage system(c.system);
        const KelvraStrings strings = KelvraStringCatalog::strings(c.interface);
        // The lifecycle passed here is loading with an error, and the label is still Cancel: while
        // connecting, the profile's state does not reach the button's text.
        EXPECT_EQ(KelvraConnectButtonState::resolve(TunnelStatus::connecting, std::nullopt, loading, strings).buttonLabel, c.cancel);
        EXPECT_EQ(KelvraConnectButtonState::resolve(TunnelStatus::disconnected, std::nullopt, loading, strings).buttonLabel,
            c.regionsLoading);
        // Uses `failed` and not `loading`, because a lifecycle that is still loading would give
        // the reason `regionsLoading` and leave `profileNotReady` untested.
        EXPECT_EQ(KelvraConnectButtonState::resolve(TunnelStatus::disconnected, std::nullopt, failed, strings).blockReason,
            c.profileNotReady);
    }
}

} // namespace
} // namespace kelvra
