/*
 * Picks one of four constant text tables by language and copies its entries into the struct's
 * QString members. The tables hold plain UTF-8 literals, so nothing is converted until an object
 * is constructed, and later use does not touch the tables.
 */
#include "ApplicationLibrary/regions/KelvraRecoveryStrings.h"

namespace kelvra {
namespace {

// The tables below fill these fields by position, and all are of the same type, so swapping two
// entries or fields compiles and shows the wrong text.
struct Table {
    const char* nodeUnreachable;
    const char* noTraffic;
    const char* changeRegion;
    const char* disconnectAndRefresh;
    const char* disconnectAndRefreshHint;
};

constexpr Table english {
    "The server of the selected region is not responding. Internet through the VPN is not working right now.",
    "The VPN is connected, but no traffic passes through the server. Internet through the VPN is not working right now.",
    "Change region",
    "Disconnect VPN and refresh",
    "The VPN is disconnected while data is refreshed. Then press Connect.",
};

constexpr Table russian {
    "Сервер выбранного региона не отвечает. Интернет через VPN сейчас не работает.",
    "VPN подключён, но трафик через сервер не проходит. Интернет через VPN сейчас не работает.",
    "Сменить регион",
    "Отключить VPN и обновить",
    "VPN будет отключён, пока обновляются данные. Затем нажмите «Подключить».",
};

constexpr Table chinese {
    "所选地区的服务器没有响应。目前无法通过 VPN 上网。",
    "VPN 已连接，但流量无法通过服务器。目前无法通过 VPN 上网。",
    "更换地区",
    "断开 VPN 并刷新",
    "刷新数据期间 VPN 将断开。之后请点击“连接”。",
};

constexpr Table japanese {
    "選択した地域のサーバーが応答しません。現在 VPN 経由でインターネットを利用できません。",
    "VPN は接続されていますが、サーバーを通る通信がありません。現在 VPN 経由でインターネットを利用できません。",
    "地域を変更",
    "VPN を切断して更新",
    "データの更新中は VPN が切断されます。その後「接続」を押してください。",
};

// Returning a reference is sound because the tables have static storage. A language without a case
// of its own falls to English, so adding a translation takes both a table and a case.
const Table& tableFor(KelvraLanguage language)
{
    switch (language.value()) {
    case KelvraLanguage::ru:
        return russian;
    case KelvraLanguage::zh:
    case KelvraLanguage::zhHant:
        return chinese;
    case KelvraLanguage::ja:
        return japanese;
    default:
        return english;
    }
}

} // namespace

KelvraRecoveryStrings::KelvraRecoveryStrings(KelvraLanguage language)
{
    // The literals hold non-ASCII text, hence the explicit UTF-8 decoding of each field.
    const Table& table = tableFor(language);
    nodeUnreachable = QString::fromUtf8(table.nodeUnreachable);
    noTraffic = QString::fromUtf8(table.noTraffic);
    changeRegion = QString::fromUtf8(table.changeRegion);
    disconnectAndRefresh = QString::fromUtf8(table.disconnectAndRefresh);
    disconnectAndRefreshHint = QString::fromUtf8(table.disconnectAndRefreshHint);
}

} // namespace kelvra
