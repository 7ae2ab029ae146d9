/*
 * Builds the gate's whole text set for a language in one step. A language value goes to the switch
 * at the end, which calls one of four builder functions, and the builder returns a finished set by
 * value. Nothing is cached or shared between calls, so a language change needs a fresh call. The
 * strings sit in the code as UTF-8 literals and are decoded while the set is built.
 */
#include "ApplicationLibrary/screens/KelvraSystemSetupStrings.h"

namespace kelvra {

namespace {

// Decodes explicitly as UTF-8, because the Cyrillic, Chinese and Japanese literals hold more than
// ASCII. Neighbouring literals are joined before the call, so a sentence split over two lines
// arrives here as one string.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The fallback set. Designated initialisers must keep the order of the struct's fields, and a
// field left out would compile and stay an empty string, so a new field needs an entry in all four
// builders.
KelvraSystemSetupStrings english()
{
    return {
        .title = text("Turn on the Kelvra tunnel service"),
        .awaiting = text("VPN cannot work without it. Make sure the tunnel service kelvra-system is installed together "
                         "with Kelvra, then press Request again."),
        .notInApplications = text("Kelvra is not running from its install folder. Move Kelvra to the install folder and "
                                  "open it from there, otherwise the tunnel service cannot be used."),
        .reboot = text("The system finishes enabling the tunnel service after a restart. Restart the computer."),
        .failedPrefix = text("The tunnel service could not be enabled:"),
        .waiting = text("Waiting for it to be turned on — Kelvra continues by itself."),
        .openSettings = text("Open network settings"),
        .showInFinder = text("Show in file manager"),
        .requestAgain = text("Request again"),
        .helperEnabled = text("The background helper for App filter is on."),
        .helperNeeded = text("Also allow Kelvra's background helper for App filter to run."),
        .helperUnavailable = text("The background helper for App filter is not available in this build."),
        .settingsUnavailable = text("No network settings program was found on this desktop. Open your desktop's "
                                    "settings yourself."),
    };
}

// The awaiting text quotes the label in requestAgain, here «Запросить снова», so the two must be
// changed together. Pieces of a split text end in a blank, which keeps the words apart once
// joined.
KelvraSystemSetupStrings russian()
{
    return {
        .title = text("Включите службу туннеля Kelvra"),
        .awaiting = text("Без неё VPN не работает. Убедитесь, что служба туннеля kelvra-system установлена вместе "
                         "с Kelvra, и нажмите «Запросить снова»."),
        .notInApplications = text("Kelvra запущена не из своей папки установки. Переместите Kelvra в папку установки и "
                                  "откройте её оттуда, иначе служба туннеля не сможет работать."),
        .reboot = text("Система завершит включение службы туннеля после перезагрузки. Перезагрузите компьютер."),
        .failedPrefix = text("Не удалось включить службу туннеля:"),
        .waiting = text("Ждём включения — Kelvra продолжит сама."),
        .openSettings = text("Открыть настройки сети"),
        .showInFinder = text("Показать в файловом менеджере"),
        .requestAgain = text("Запросить снова"),
        .helperEnabled = text("Фоновый помощник для фильтра приложений включён."),
        .helperNeeded = text("Также разрешите работу фонового помощника Kelvra для фильтра приложений."),
        .helperUnavailable = text("Фоновый помощник для фильтра приложений недоступен в этой сборке."),
        .settingsUnavailable = text("Программа сетевых настроек на этом рабочем столе не найдена. Откройте настройки "
                                    "рабочего стола вручную."),
    };
}

// The awaiting text quotes “再次请求”, the value of requestAgain. failedPrefix ends at its full-width
// colon, since the reader adds the blank itself.
KelvraSystemSetupStrings chinese()
{
    return {
        .title = text("请启用 Kelvra 隧道服务"),
        .awaiting = text("没有它 VPN 无法工作。请确认隧道服务 kelvra-system 已与 Kelvra 一起安装，然后点击“再次请求”。"),
        .notInApplications = text("Kelvra 未从其安装文件夹运行。请将 Kelvra 移到安装文件夹并从那里打开，否则无法使用隧道服务。"),
        .reboot = text("系统将在重新启动后完成隧道服务的启用。请重新启动电脑。"),
        .failedPrefix = text("无法启用隧道服务："),
        .waiting = text("正在等待启用——Kelvra 会自动继续。"),
        .openSettings = text("打开网络设置"),
        .showInFinder = text("在文件管理器中显示"),
        .requestAgain = text("再次请求"),
        .helperEnabled = text("应用过滤的后台助手已开启。"),
        .helperNeeded = text("另请允许 Kelvra 的应用过滤后台助手运行。"),
        .helperUnavailable = text("此版本不提供应用过滤的后台助手。"),
        .settingsUnavailable = text("此桌面上未找到网络设置程序。请自行打开桌面的设置。"),
    };
}

// Split texts join without a blank, as Japanese puts none between words. The 「もう一度要求」 in awaiting
// repeats requestAgain.
KelvraSystemSetupStrings japanese()
{
    return {
        .title = text("Kelvra のトンネルサービスを有効にしてください"),
        .awaiting = text("これがないと VPN は動作しません。トンネルサービス kelvra-system が Kelvra と一緒に"
                         "インストールされていることを確認し、「もう一度要求」を押してください。"),
        .notInApplications = text("Kelvra がインストールフォルダから実行されていません。Kelvra をインストールフォルダに"
                                  "移動して、そこから開き直してください。"),
        .reboot = text("トンネルサービスの有効化は再起動後に完了します。コンピュータを再起動してください。"),
        .failedPrefix = text("トンネルサービスを有効にできませんでした："),
        .waiting = text("有効になるのを待っています — Kelvra は自動的に続行します。"),
        .openSettings = text("ネットワーク設定を開く"),
        .showInFinder = text("ファイルマネージャで表示"),
        .requestAgain = text("もう一度要求"),
        .helperEnabled = text("アプリフィルター用のバックグラウンドヘルパーはオンです。"),
        .helperNeeded = text("あわせて、アプリフィルター用の Kelvra のバックグラウンドヘルパーの実行を許可してください。"),
        .helperUnavailable = text("アプリフィルター用のバックグラウンドヘルパーはこのビルドでは利用できません。"),
        .settingsUnavailable = text("このデスクトップにはネットワーク設定のプログラムが見つかりません。"
                                    "デスクトップの設定をご自身で開いてください。"),
    };
}

} // namespace

KelvraSystemSetupStrings KelvraSystemSetupStrings::forLanguage(KelvraLanguage language)
{
    switch (language.value()) {
    case KelvraLanguage::ru:
        return russian();
    // Both scripts share one set, so zhHant reads simplified text rather than falling through to
    // English.
    case KelvraLanguage::zh:
    case KelvraLanguage::zhHant:
        return chinese();
    case KelvraLanguage::ja:
        return japanese();
    // Catches a language without its own set, so the caller gets filled texts whatever the value.
    default:
        return english();
    }
}

} // namespace kelvra
