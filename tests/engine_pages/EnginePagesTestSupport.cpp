/*
 * Builds engine reports with fixed values and hosts a page in a real window for the tests to click
 * and photograph. The report builders return plain values that a test may alter before converting
 * or sending them. PageFixture owns the window, the window owns the navigation stack, and host()
 * must run before window() or stack() is used. Pictures are grabbed from that window after pending
 * events have been handled.
 */
#include "tests/engine_pages/EnginePagesTestSupport.h"

#include "ApplicationLibrary/foundation/NavigationStackCompat.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

namespace kelvra::test {

ZovavuConnection engineConnection(const QString& id, const QString& domain)
{
    ZovavuConnection connection;
    connection.id = id;
    connection.inbound = QStringLiteral("tun-in");
    connection.inboundType = QStringLiteral("tun");
    connection.ipVersion = 4;
    connection.network = QStringLiteral("tcp");
    connection.source = QStringLiteral("172.19.0.1:51234");
    connection.destination = QStringLiteral("93.184.216.34:443");
    connection.domain = domain;
    // Follows the domain given, whereas destination is a fixed address; a test that needs another
    // port has to replace this text itself.
    connection.displayDestination = domain + QStringLiteral(":443");
    connection.protocol = QStringLiteral("tls");
    connection.fromOutbound = QString();
    connection.createdAt = 1'765'886'400'123;
    // The four traffic figures all differ, so a conversion that mixed up two of them would be
    // noticed.
    connection.uplink = 2'048;
    connection.downlink = 153'600;
    connection.uplinkTotal = 48'000;
    connection.downlinkTotal = 5'300'000;
    connection.rule = QStringLiteral("final");
    connection.outbound = QStringLiteral("proxy");
    connection.outboundType = QStringLiteral("vless");
    connection.chain = { QStringLiteral("proxy") };
    return connection;
}

ZovavuConnection closedConnection(const QString& id, qint64 lifetime)
{
    ZovavuConnection connection = engineConnection(id, QStringLiteral("api.example.org"));
    // With a lifetime of 83'250 this gives 1'765'886'483'373. The rates drop to zero, while the
    // totals keep what was transferred.
    connection.closedAt = connection.createdAt + lifetime;
    connection.uplink = 0;
    connection.downlink = 0;
    return connection;
}

ZovavuOutboundGroupItem member(const QString& tag, quint16 delay, const QString& type)
{
    // A delay of 0 also zeroes the time before it, so an untested member carries neither.
    return { tag, type, delay ? qint64(1'765'886'400'000) : 0, delay };
}

ZovavuOutboundGroup engineGroup(const QString& tag, const QString& selected, const QList<ZovavuOutboundGroupItem>& items,
    bool expanded, bool selectable, const QString& type)
{
    // The values are matched by position and in a different order from the parameters. Swapping
    // selectable and expanded would still compile.
    return { tag, type, selectable, selected, expanded, items };
}

PageFixture::PageFixture() = default;

PageFixture::~PageFixture()
{
    // The window goes first, so that events still queued are handled while the peer and the
    // environments exist.
    m_window.reset();
    QApplication::processEvents();
}

void PageFixture::host(QWidget* page, QSize size)
{
    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("kelvra.test.window"));
    // Taken from the application when the window is made, so the language must be set before
    // host() is called.
    m_window->setLayoutDirection(QGuiApplication::layoutDirection());
    m_stack = new NavigationStackCompat(page);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_window->resize(size);
    m_window->show();
    EXPECT_TRUE(waitUntilExposed(*m_window));
}

void click(QWidget* widget)
{
    // On null this leaves click() only; the calling test records the failure and goes on.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QImage savePicture(QWidget& window, const QString& name, const QString& language)
{
    QApplication::processEvents();
    const QImage image = window.grab().toImage();
    keepPicture(image, QStringLiteral("engine"), name + QLatin1Char('-') + language);
    return image;
}

} // namespace kelvra::test
