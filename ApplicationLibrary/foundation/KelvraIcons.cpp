/*
 * Turns a design symbol into an icon of the desktop theme and can repaint it in one colour.
 * themeName searches the sorted table, icon prepares Qt's theme settings once and then asks for
 * the name found, and tintedPixmap draws that icon and colours it; tinted collects such pixmaps
 * into one QIcon. A symbol that is not in the table comes out as an empty name, a null icon or a
 * null pixmap at each stage. The theme settings belong to the whole process, so the setup affects
 * icons loaded elsewhere too.
 */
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

// themeName finds rows by binary search with qstrcmp, so the table must stay in byte order or
// lookups can miss existing rows. A prefix comes before its extensions ("doc" before "doc.fill"),
// and digits come before letters ("arrow.triangle.2.circlepath" before "arrow.triangle.swap").
// Several symbols may share one theme name.
struct IconEntry {
    const char* symbol;
    const char* themeName;
};

// Every symbol name of the design, sorted by symbol, one line each.
constexpr IconEntry table[] = {
    {"antenna.radiowaves.left.and.right", "network-wireless"},
    {"antenna.radiowaves.left.and.right.slash", "network-wireless-disconnected"},
    {"app.badge.fill", "preferences-desktop-notification"},
    {"appletv.fill", "video-television"},
    {"arrow.clockwise", "view-refresh"},
    {"arrow.down", "arrow-down"},
    {"arrow.down.circle", "cloud-download"},
    {"arrow.down.circle.fill", "download"},
    {"arrow.down.doc", "document-import"},
    {"arrow.down.doc.fill", "document-import"},
    {"arrow.down.to.line", "go-bottom"},
    {"arrow.left.arrow.right", "network-connect"},
    {"arrow.right", "arrow-right"},
    {"arrow.triangle.2.circlepath", "view-refresh"},
    {"arrow.triangle.swap", "view-refresh"},
    {"arrow.triangle.turn.up.right.diamond", "routeplanning"},
    {"arrow.up", "arrow-up"},
    {"arrow.up.circle", "cloud-upload"},
    {"arrow.up.circle.fill", "upload-media"},
    {"arrow.up.forward.app", "window-new"},
    {"arrow.up.to.line", "go-top"},
    {"arrow.uturn.backward", "edit-undo"},
    {"arrow.uturn.forward", "edit-redo"},
    {"aspectratio.fill", "transform-scale"},
    {"barcode", "view-barcode"},
    {"bolt.fill", "speedometer"},
    {"checkmark", "dialog-ok-apply"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"chevron.down", "go-down"},
    {"chevron.left", "go-previous"},
    {"chevron.right", "go-next"},
    {"chevron.up.chevron.down", "arrow-up-double"},
    {"circle", "draw-circle"},
    {"circle.fill", "draw-circle"},
    {"circle.grid.2x2.fill", "view-grid"},
    {"clipboard.fill", "edit-paste"},
    {"clock", "clock"},
    {"clock.fill", "chronometer"},
    {"cloud.fill", "folder-cloud"},
    {"curlybraces", "code-context"},
    {"desktopcomputer", "computer"},
    {"doc", "text-plain"},
    {"doc.badge.plus", "document-new"},
    {"doc.fill", "text-plain"},
    {"doc.on.clipboard", "edit-paste"},
    {"doc.on.doc", "edit-copy"},
    {"doc.on.doc.fill", "edit-copy"},
    {"doc.text.fill", "text-plain"},
    {"ellipsis", "overflow-menu"},
    {"ellipsis.circle", "overflow-menu"},
    {"eraser.fill", "edit-clear-all"},
    {"exclamationmark.triangle", "dialog-warning"},
    {"exclamationmark.triangle.fill", "dialog-warning"},
    {"filemenu.and.selection", "application-menu"},
    {"gear.circle.fill", "configure"},
    {"globe", "globe"},
    {"heart.fill", "emblem-favorite"},
    {"icloud.fill", "folder-cloud"},
    {"info.circle", "help-about"},
    {"info.circle.fill", "help-about"},
    {"key", "password-show-off"},
    {"ladybug", "tools-report-bug"},
    {"ladybug.fill", "tools-report-bug"},
    {"laptopcomputer", "computer-laptop"},
    {"line.3.horizontal", "application-menu"},
    {"line.3.horizontal.circle", "application-menu"},
    {"line.3.horizontal.decrease", "view-filter"},
    {"link.circle.fill", "insert-link"},
    {"list.bullet.rectangle", "view-list-details"},
    {"list.bullet.rectangle.portrait.fill", "view-list-text"},
    {"lock.doc.fill", "document-encrypted"},
    {"macwindow.and.cursorarrow", "window"},
    {"macwindow.badge.plus", "window-new"},
    {"magnifyingglass", "edit-find"},
    {"memorychip", "cpu"},
    {"minus.circle.fill", "list-remove"},
    {"network", "network-wired"},
    {"pause.circle", "media-playback-pause"},
    {"pencil", "document-edit"},
    {"person.crop.circle.badge.exclamationmark", "user-offline"},
    {"pills.fill", "tools-report-bug"},
    {"play.circle", "media-playback-start"},
    {"play.fill", "media-playback-start"},
    {"plus", "list-add"},
    {"plus.circle.fill", "list-add"},
    {"point.3.filled.connected.trianglepath.dotted", "network-connect"},
    {"power", "system-shutdown"},
    {"qrcode", "view-barcode-qr"},
    {"qrcode.viewfinder", "view-barcode-qr"},
    {"rectangle.3.group.fill", "view-group"},
    {"rectangle.portrait.and.arrow.right", "application-exit"},
    {"safari", "internet-web-browser"},
    {"safari.fill", "internet-web-browser"},
    {"save", "document-save"},
    {"shield", "security-high"},
    {"shippingbox.fill", "package"},
    {"slider.horizontal.3", "configure"},
    {"square.and.arrow.down", "document-save"},
    {"square.and.arrow.down.fill", "document-save"},
    {"square.and.arrow.up", "document-share"},
    {"square.and.arrow.up.on.square", "document-share"},
    {"square.and.pencil", "document-edit"},
    {"square.dashed.inset.filled", "select-rectangular"},
    {"square.grid.2x2", "view-grid"},
    {"stop.fill", "media-playback-stop"},
    {"switch.2", "configure"},
    {"terminal", "utilities-terminal"},
    {"text.alignleft", "format-justify-left"},
    {"text.and.command.macwindow", "utilities-terminal"},
    {"text.bubble.fill", "mail-message"},
    {"timer", "chronometer"},
    {"touchid", "fingerprint-gui"},
    {"trash", "edit-delete"},
    {"trash.fill", "edit-delete"},
    {"xmark", "window-close"},
};

// The logger is built on first use, which keeps it independent of the order in which static
// objects are initialised.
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
    // This folder is often among the standard locations as well; the contains() check below then
    // adds its icons folder only once.
    folders.prepend(QDir::homePath() + QStringLiteral("/.local/share"));
    for (const QString& folder : std::as_const(folders)) {
        const QString icons = folder + QStringLiteral("/icons");
        // Folders Qt already searches keep their place at the front, and new ones follow if they
        // exist on disk. For example, "/usr/share" contributes "/usr/share/icons".
        if (!paths.contains(icons) && QDir(icons).exists()) {
            paths.append(icons);
        }
    }
    // The list edited above is a copy, so nothing changes until it is handed back to Qt.
    QIcon::setThemeSearchPaths(paths);
}

// Runs its setup on the first call only, so theme names that the application sets afterwards are
// not overwritten by later icon requests.
void useFallbackTheme()
{
    static std::once_flag once;
    std::call_once(once, [] {
        addDesktopIconFolders();
        // Without a desktop theme Qt looks nowhere, not even in the fallback theme.
        if (QIcon::themeName().isEmpty()) {
            QIcon::setThemeName(QStringLiteral("breeze"));
        }
        // The freedesktop standard already makes hicolor the last resort of every theme, so as a
        // fallback it adds nothing; any other fallback that is already set is kept.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor")) {
            QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        }
    });
}

} // namespace

QString KelvraIcons::themeName(const QString& symbol)
{
    // The table holds plain bytes, so the symbol is converted once and both the search and the
    // equality test compare bytes.
    const QByteArray key = symbol.toUtf8();
    const auto found = std::lower_bound(std::begin(table), std::end(table), key,
        [](const IconEntry& entry, const QByteArray& wanted) { return qstrcmp(entry.symbol, wanted.constData()) < 0; });
    // The search returns the first row not less than the key, which for a miss is just a
    // neighbour: "arrow" lands on "arrow.clockwise". The equality test rejects that, and the end
    // check must come first because a key sorting after "xmark" finds no row at all.
    if (found == std::end(table) || key != found->symbol) {
        return {};
    }
    return QString::fromLatin1(found->themeName);
}

QIcon KelvraIcons::icon(const QString& symbol)
{
    // The search paths and fallback must be in place before QIcon::fromTheme is asked below.
    useFallbackTheme();
    const QString name = themeName(symbol);
    if (name.isEmpty()) {
        // Used as a set that lives as long as the process: the first miss of a symbol is logged,
        // and repeated misses, for instance on every repaint, stay quiet.
        static QHash<QString, bool> reported;
        if (!reported.contains(symbol)) {
            reported.insert(symbol, true);
            log().warning(QStringLiteral("no icon for symbol %1").arg(symbol));
        }
        return {};
    }
    // A name that the table has but the themes lack is not logged here.
    return QIcon::fromTheme(name);
}

QPixmap KelvraIcons::tintedPixmap(const QString& symbol, const QColor& color, QSize size, qreal devicePixelRatio)
{
    const QIcon source = icon(symbol);
    // `size` is in logical pixels: 16 by 16 at ratio 2.0 asks for up to 32 by 32 real pixels. The
    // icon may return a smaller pixmap, but not a larger one.
    QPixmap pixmap = source.pixmap(size, devicePixelRatio);
    // A painter cannot work on a null pixmap, so an unresolved icon is returned as it is.
    if (pixmap.isNull()) {
        return pixmap;
    }
    QPainter painter(&pixmap);
    // SourceIn takes the colour from the fill and multiplies its alpha by that of the icon:
    // transparent pixels stay transparent and half-covered edge pixels get the colour at half
    // strength, so edges remain smooth.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The painter counts in logical units, so the rectangle does too: a pixmap of 32 by 32 real
    // pixels at ratio 2.0 is filled as 16 by 16.
    painter.fillRect(QRectF(QPointF(0, 0), pixmap.deviceIndependentSize()), color);
    return pixmap;
}

// Draws seven sizes at two ratios, up to 14 pixmaps, on each call. They are finished pictures, so
// the result does not follow a later change of theme. If none can be drawn, the result is a null
// icon.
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

void KelvraIcons::prepare()
{
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        // The pixmap is thrown away. Drawing it runs the theme setup and makes Qt find and render
        // a real icon, so the symbol has to be one that the table contains.
        tintedPixmap(QStringLiteral("chevron.left"), Qt::white, QSize(16, 16));
    }
}

// Returns the symbols in table order.
QStringList KelvraIcons::symbols()
{
    QStringList all;
    for (const IconEntry& entry : table) {
        all.append(QString::fromLatin1(entry.symbol));
    }
    return all;
}

} // namespace kelvra
