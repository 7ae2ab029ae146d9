#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include "Library/core/SystemLog.h"

#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QPainter>

#include <algorithm>
#include <mutex>

namespace kelvra {

namespace {

struct IconEntry {
    const char* symbol;
    const char* themeName;
};

// Sorted by symbol, one line each; add a symbol where a screen first needs it.
constexpr IconEntry table[] = {
    {"appletv.fill", "video-television"},
    {"arrow.down", "arrow-down"},
    {"arrow.down.circle.fill", "download"},
    {"arrow.down.to.line", "go-bottom"},
    {"arrow.left.arrow.right", "network-connect"},
    {"arrow.triangle.swap", "view-refresh"},
    {"arrow.up", "arrow-up"},
    {"arrow.up.to.line", "go-top"},
    {"bolt.fill", "speedometer"},
    {"checkmark", "checkmark"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"chevron.down", "go-down"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"circle", "draw-circle"},
    {"circle.fill", "draw-circle"},
    {"clipboard.fill", "edit-paste"},
    {"desktopcomputer", "computer"},
    {"doc.badge.plus", "document-new"},
    {"doc.on.clipboard", "edit-paste"},
    {"doc.on.doc", "edit-copy"},
    {"doc.on.doc.fill", "edit-copy"},
    {"doc.text.fill", "text-plain"},
    {"ellipsis.circle", "overflow-menu"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"globe", "globe"},
    {"info.circle", "help-about"},
    {"ladybug", "tools-report-bug"},
    {"ladybug.fill", "tools-report-bug"},
    {"line.3.horizontal.circle", "application-menu"},
    {"line.3.horizontal.decrease", "view-filter"},
    {"magnifyingglass", "edit-find"},
    {"memorychip", "cpu"},
    {"minus.circle.fill", "list-remove"},
    {"network", "network-wired"},
    {"play.fill", "media-playback-start"},
    {"plus.circle.fill", "list-add"},
    {"shield", "security-high"},
    {"slider.horizontal.3", "configure"},
    {"square.and.arrow.up", "document-share"},
    {"square.and.arrow.up.on.square", "document-share"},
    {"stop.fill", "media-playback-stop"},
    {"terminal", "utilities-terminal"},
    {"text.bubble.fill", "mail-message"},
    {"timer", "chronometer"},
    {"trash", "edit-delete"},
    {"trash.fill", "edit-delete"},
    {"xmark", "window-close"},
};

const SystemLog& log()
{
    static const SystemLog instance("KelvraIcons");
    return instance;
}

// Some platform plugins (offscreen, minimal desktops) name no icon folders at all, so the
// freedesktop data folders are added where they are missing.
void addDesktopIconFolders()
{
    QStringList paths = QIcon::themeSearchPaths();
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    folders.prepend(QDir::homePath() + QStringLiteral("/.local/share"));
    for (const QString& folder : std::as_const(folders)) {
        const QString icons = folder + QStringLiteral("/icons");
        if (!paths.contains(icons) && QDir(icons).exists()) {
            paths.append(icons);
        }
    }
    QIcon::setThemeSearchPaths(paths);
}

void useFallbackTheme()
{
    static std::once_flag once;
    std::call_once(once, [] {
        addDesktopIconFolders();
        // Without a desktop theme Qt looks nowhere, not even in the fallback theme.
        if (QIcon::themeName().isEmpty()) {
            QIcon::setThemeName(QStringLiteral("breeze"));
        }
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor")) {
            QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        }
    });
}

} // namespace

QString KelvraIcons::themeName(const QString& symbol)
{
    const QByteArray key = symbol.toUtf8();
    const auto found = std::lower_bound(std::begin(table), std::end(table), key,
        [](const IconEntry& entry, const QByteArray& wanted) { return qstrcmp(entry.symbol, wanted.constData()) < 0; });
    if (found == std::end(table) || key != found->symbol) {
        return {};
    }
    return QString::fromLatin1(found->themeName);
}

QIcon KelvraIcons::icon(const QString& symbol)
{
    useFallbackTheme();
    const QString name = themeName(symbol);
    if (name.isEmpty()) {
        static QHash<QString, bool> reported;
        if (!reported.contains(symbol)) {
            reported.insert(symbol, true);
            log().warning(QStringLiteral("no icon for symbol %1").arg(symbol));
        }
        return {};
    }
    return QIcon::fromTheme(name);
}

QPixmap KelvraIcons::tintedPixmap(const QString& symbol, const QColor& color, QSize size, qreal devicePixelRatio)
{
    const QIcon source = icon(symbol);
    QPixmap pixmap = source.pixmap(size, devicePixelRatio);
    if (pixmap.isNull()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
    return pixmap;
}

QIcon KelvraIcons::tinted(const QString& symbol, const QColor& color)
{
    QIcon result;
    for (const int side : {12, 16, 20, 22, 24, 32, 48}) {
        for (const qreal ratio : {1.0, 2.0}) {
            const QPixmap pixmap = tintedPixmap(symbol, color, QSize(side, side), ratio);
            if (!pixmap.isNull()) {
                result.addPixmap(pixmap);
            }
        }
    }
    return result;
}

QStringList KelvraIcons::symbols()
{
    QStringList all;
    for (const IconEntry& entry : table) {
        all.append(QString::fromLatin1(entry.symbol));
    }
    return all;
}

} // namespace kelvra
