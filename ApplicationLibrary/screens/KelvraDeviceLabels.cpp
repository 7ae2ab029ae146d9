/*
 * Fills a plain struct of screen texts for one language and one device limit. The language is
 * first narrowed to one of four text sets, and both the constructor and descriptionText switch on
 * that narrowed value. Only the description depends on the limit; the constructor gets it from
 * descriptionText, which can also be called alone. In both switches English breaks out and is
 * written after the switch, so it is also the closing path of the function.
 */
#include "ApplicationLibrary/screens/KelvraDeviceLabels.h"

namespace kelvra {

namespace {

// The literals below are written in UTF-8, and fromUtf8 decodes them whatever the system's locale
// is.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

enum class LabelLanguage { english, russian, chinese, japanese };

LabelLanguage labelLanguage(KelvraLanguage language)
{
    switch (language.value()) {
    case KelvraLanguage::ru:
        return LabelLanguage::russian;
    case KelvraLanguage::zh:
    case KelvraLanguage::zhHant:
        return LabelLanguage::chinese;
    case KelvraLanguage::ja:
        return LabelLanguage::japanese;
    default:
        // A language without texts of its own lands here, so a new KelvraLanguage value gets
        // English until it has a case above.
        return LabelLanguage::english;
    }
}

// After "до" Russian takes the genitive: singular for 1, 21, 31 … (not 11), plural otherwise.
QString russianDevicesGenitive(qint64 count)
{
    // For 21 the last digit is 1 and the last two are 21, so the singular is chosen; for 111 the
    // last two are 11, so the plural is. 0 and 5 take the plural too.
    const qint64 lastTwo = count % 100;
    return count % 10 == 1 && lastTwo != 11 ? text("устройства") : text("устройств");
}

} // namespace

QString KelvraDeviceLabels::descriptionText(KelvraLanguage language, qint64 deviceLimit)
{
    const QString number = QString::number(deviceLimit);
    switch (labelLanguage(language)) {
    case LabelLanguage::russian:
        return text("Одновременно можно использовать до ") + number + QLatin1Char(' ') + russianDevicesGenitive(deviceLimit) +
               QLatin1Char('.');
    case LabelLanguage::chinese:
        return text("最多可在 ") + number + text(" 台设备上同时使用本服务。");
    case LabelLanguage::japanese:
        return text("最大") + number + text("台の端末で同時にサービスを利用できます。");
    case LabelLanguage::english:
        break;
    }
    // English needs the singular for exactly 1: "up to 1 device", but "up to 21 devices".
    return QStringLiteral("You can use the service on up to ") + number +
           (deviceLimit == 1 ? QStringLiteral(" device") : QStringLiteral(" devices")) + QStringLiteral(" at the same time.");
}

// Each branch must assign the same fourteen fields: one that is left out stays an empty string and
// shows as a blank text, with no compile error.
KelvraDeviceLabels::KelvraDeviceLabels(KelvraLanguage language, qint64 deviceLimit)
    : description(descriptionText(language, deviceLimit))
{
    switch (labelLanguage(language)) {
    case LabelLanguage::russian:
        title = text("Устройства");
        occupied = text("Занято");
        available = text("Свободно");
        limit = text("Лимит");
        current = text("Это устройство");
        lastActive = text("Активность");
        version = text("Версия");
        disconnect = text("Отключить");
        disconnectTitle = text("Отключить устройство?");
        disconnectMessage = text("Доступ этого устройства будет отозван. Чтобы подключить его снова, потребуется повторный вход.");
        disconnectFailed = text("Не удалось отключить устройство");
        refresh = text("Обновить");
        loadFailed = text("Не удалось обновить список устройств");
        empty = text("Подключённых устройств пока нет");
        // Without the return the English assignments below would overwrite the Russian texts.
        return;
    case LabelLanguage::chinese:
        title = text("设备");
        occupied = text("已使用");
        available = text("可用");
        limit = text("上限");
        current = text("当前设备");
        lastActive = text("最近活动");
        version = text("版本");
        disconnect = text("断开");
        disconnectTitle = text("断开设备？");
        disconnectMessage = text("此设备的访问权限将被撤销。再次连接需要重新登录。");
        disconnectFailed = text("无法断开设备");
        refresh = text("刷新");
        loadFailed = text("无法更新设备列表");
        empty = text("暂无已连接设备");
        return;
    case LabelLanguage::japanese:
        title = text("端末");
        occupied = text("使用中");
        available = text("空き");
        limit = text("上限");
        current = text("この端末");
        lastActive = text("最終利用");
        version = text("バージョン");
        disconnect = text("解除");
        disconnectTitle = text("端末を解除しますか？");
        disconnectMessage = text("この端末の利用権限が取り消されます。再び接続するには、もう一度ログインする必要があります。");
        disconnectFailed = text("端末を解除できませんでした");
        refresh = text("更新");
        loadFailed = text("端末一覧を更新できませんでした");
        empty = text("接続済みの端末はありません");
        return;
    case LabelLanguage::english:
        break;
    }
    title = QStringLiteral("Devices");
    occupied = QStringLiteral("Used");
    available = QStringLiteral("Free");
    limit = QStringLiteral("Limit");
    current = QStringLiteral("This device");
    lastActive = QStringLiteral("Last active");
    version = QStringLiteral("Version");
    disconnect = QStringLiteral("Disconnect");
    disconnectTitle = QStringLiteral("Disconnect device?");
    disconnectMessage = QStringLiteral("Access for this device will be revoked. Signing in again will be required to reconnect.");
    disconnectFailed = QStringLiteral("Failed to disconnect device");
    refresh = QStringLiteral("Refresh");
    loadFailed = QStringLiteral("Failed to refresh devices");
    empty = QStringLiteral("No connected devices yet");
}

} // namespace kelvra
