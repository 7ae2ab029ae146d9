/*
 * Fills in the Japanese texts that have no position in the override lists. The catalog passes in
 * an English table already overlaid with the 23 Japanese override texts; the function writes
 * further fields into that copy and hands it back. The two steps set different fields, so the
 * connect and disconnect words or the quality words are changed in the override list, not here. A
 * field set by neither step stays English without any error, so a text added to KelvraStrings
 * needs a line here to appear in Japanese.
 */
#include "ApplicationLibrary/localization/KelvraStringTables.h"

namespace kelvra::KelvraStringTables {

// The fields of the Japanese override list are already set; the language names,
// `region.reachableQuality` and `support.abi` keep their English texts.
KelvraStrings japanese(KelvraStrings s)
{
    s.checkingRegions = text("利用可能な地域を確認しています…");
    s.preparing = text("準備しています…");
    s.connectionError = text("接続エラー");
    s.menuLicense = text("オープンソースライセンス");
    s.regionName = text("ドイツ");
    s.regionSubtitle = text("接続できます");
    s.regionsLoading = text("地域情報を読み込んでいます");
    s.profileNotReady = text("接続設定の準備ができていません");
    s.accountEmail = text("メールアドレス");
    s.accountSignInPrompt = text("アカウント情報を表示するにはログインしてください。");

    // The nested groups are bound by reference so that the assignments land in `s`; with a copy
    // they would be lost and the English texts would stay. signIn, signOut and deleteAccount are
    // not set here because override positions 14 to 16 fill them.
    KelvraAuthStrings& auth = s.auth;
    auth.email = text("メールアドレス");
    auth.getCode = text("コードを取得");
    auth.requestNewCode = text("新しいコードをリクエスト");
    auth.existingCodeHint = text("コードをお持ちの場合は、下に入力してください。");
    auth.enterCode = text("コードを入力");
    auth.confirm = text("確認");
    auth.sendingCode = text("コードを送信しています…");
    auth.verifyingCode = text("コードを確認しています…");
    auth.codeSent = text("確認コードを送信しました");
    auth.signedIn = text("ログインしました");
    auth.signOutTitle = text("ログアウトしますか？");
    auth.signOutMessage = text("この端末からセッションが削除されます。");
    auth.cancel = text("キャンセル");
    auth.signOutConfirm = text("ログアウト");
    auth.deleteAccountTitle = text("アカウントを削除しますか？");
    auth.deleteAccountMessage = text("アカウントのすべてのデータが完全に削除されます。この操作は取り消せません。");
    auth.deleteAccountConfirm = text("削除");
    auth.deleteAccountFailed = text("アカウントを削除できませんでした");
    auth.deletingAccount = text("アカウントを削除しています…");

    KelvraRegionStrings& region = s.region;
    // The group's title, recheck and quality words come from override positions 7 and 17 to 22.
    region.checking = text("確認しています…");
    region.noServersAvailable = text("利用できるサーバーがありません");
    region.milliseconds = text("ミリ秒");
    region.profilesShowingCached = text("前回取得した情報を表示しています。サーバー一覧を更新できませんでした。");
    region.readyToConnect = text("接続できます");
    region.selectRegion = text("地域を選択");
    // Same wording as noServersAvailable above, but a separate field: a change to one does not
    // reach the other.
    region.noAvailableServers = text("利用できるサーバーがありません");

    KelvraSupportStrings& support = s.support;
    support.intro = text("接続やアカウントについてご不明な点がありましたら、サポートまでお問い合わせください。");
    support.emailLabel = text("サポートのメールアドレス");
    support.diagnosticsDescription = text("サポートに送る診断レポートを作成します。");
    support.contactLabel = text("サポート");
    support.diagnosticsTitle = text("アプリの診断");
    support.systemInfo = text("システム情報");
    support.appVersion = text("アプリのバージョン");
    support.packageName = text("パッケージ名");
    support.deviceModel = text("端末のモデル");
    support.deviceBrand = text("メーカー");
    support.osVersion = text("OS のバージョン");
    support.processName = text("プロセス");
    support.language = text("言語");
    support.timezone = text("タイムゾーン");
    support.batterySaver = text("省電力モード");
    support.network = text("ネットワーク");
    support.vpnPermission = text("システム接続の許可");
    support.installId = text("インストール ID");
    support.region = text("地域");
    support.authState = text("認証");
    support.signedInYes = text("ログイン: はい");
    support.signedInNo = text("ログイン: いいえ");
    support.yes = text("はい");
    support.no = text("いいえ");
    support.unknown = text("不明");
    support.granted = text("許可済み");
    support.notGranted = text("未許可");
    support.appLogs = text("アプリのログ");
    support.copy = text("コピー");
    support.copied = text("クリップボードにコピーしました");
    support.clear = text("消去");
    support.refresh = text("更新");

    KelvraAboutStrings& about = s.about;
    about.description = text("Kelvra - インターネット上のリソースに安定してアクセスするための安全なネットワーク接続サービス");
    about.versionLabel = text("アプリのバージョン");
    about.supportLabel = text("サポート");
    about.licensesButton = text("オープンソースライセンス");
    about.licensesIntro = text("Kelvra では次のオープンソースコンポーネントを使用しています:");

    KelvraAppFilterStrings& appFilter = s.appFilter;
    appFilter.allApps = text("すべてのアプリ");
    appFilter.searchPlaceholder = text("アプリを検索");
    appFilter.noAppsFound = text("アプリが見つかりません");
    appFilter.loading = text("アプリを読み込んでいます…");
    appFilter.loadError = text("アプリ一覧を読み込めませんでした");
    appFilter.iosUnavailable = text("iOSではシステムの制限により、アプリごとの通信経路を設定できません。");
    // `s` is a by-value parameter, so returning it moves the strings out and leaves the caller's
    // table untouched.
    return s;
}

} // namespace kelvra::KelvraStringTables
