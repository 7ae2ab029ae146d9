// The icon the tray gets: the symbolic icon's name only in icon mode and only where it is
// installed (a tray that looks for an absent name may show nothing), and always the drawn
// images, each at its own size.

#include "MacLibrary/StatusBarTrayIcon.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelvra::test {
namespace {

TEST(StatusBarTrayIcon, NamedOnlyInIconModeWhereTheSymbolicIconIsInstalled)
{
    // QIcon keeps the search paths and the theme name for the whole process, so both are saved
    // here and put back at the end. The ASSERTs all stand before the first change, so an early
    // return leaves nothing to restore.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    const QString themeName = QIcon::themeName();
    QTemporaryDir installed;
    QTemporaryDir empty;
    const QString apps = installed.filePath(QStringLiteral("icons/hicolor/symbolic/apps"));
    ASSERT_TRUE(QDir().mkpath(apps));
    ASSERT_TRUE(QFile::copy(sourceTreePath(QStringLiteral("app/data/com.holvrenta.kelvra-symbolic.svg")),
        apps + QStringLiteral("/com.holvrenta.kelvra-symbolic.svg")));
    // Qt accepts a folder as an icon theme only with an index.theme, and its Directories entry
    // must match the path made above.
    QFile index(installed.filePath(QStringLiteral("icons/hicolor/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=symbolic/apps\n\n[symbolic/apps]\nSize=16\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    // Closed before the lookups, so that the buffered text is on disk when Qt reads it.
    index.close();

    // White and gray tell the images apart: the pixel at (8, 8) lies inside both, so its colour
    // shows which one was served.
    QImage small(16, 16, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::white);
    QImage own(22, 22, QImage::Format_ARGB32_Premultiplied);
    own.fill(Qt::gray);
    const struct {
        bool installed;
        bool iconMode;
        QString name;
    } rows[] = { { true, true, StatusBarTrayIcon::symbolicName }, { true, false, QString() }, { false, true, QString() },
        { false, false, QString() } };
    QIcon::setThemeName(QStringLiteral("hicolor"));
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "installed " << row.installed << ", icon mode " << row.iconMode);
        // The empty folder has no icons directory, so the lookup there finds no symbolic icon.
        QIcon::setThemeSearchPaths({ (row.installed ? installed : empty).filePath(QStringLiteral("icons")) });
        const QIcon icon = StatusBarTrayIcon::make({ own, small }, row.iconMode);
        EXPECT_EQ(icon.name(), row.name);
        // The lists compare in order: 22 stands before 16, as the images are passed to make().
        EXPECT_EQ(icon.availableSizes(), (QList<QSize> { QSize(22, 22), QSize(16, 16) }));
        EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::white));
        EXPECT_EQ(icon.pixmap(QSize(22, 22)).toImage().pixelColor(8, 8), QColor(Qt::gray));
    }
    QIcon::setThemeSearchPaths(searchPaths);
    QIcon::setThemeName(themeName);
}

} // namespace
} // namespace kelvra::test
