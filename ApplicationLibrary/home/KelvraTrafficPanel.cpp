/*
 * Shows live traffic in two columns on a glass panel whose tint tells whether the tunnel is up.
 * Figures and tint have separate triggers: signals of the CommandClient run refresh, which
 * rewrites the labels, while the owner reports tunnel changes through update, which also repaints
 * the panel if its accent changed. Both go through shownStatus or accent, so what is displayed
 * follows from the stored connection state and the client's current status.
 */
#include "ApplicationLibrary/home/KelvraTrafficPanel.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/home/KelvraGlassPanel.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/home/KelvraHomeRule.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "Library/engine/ZovavuFormat.h"
#include "Library/tunnel/CommandClient.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {
namespace {

KelvraTextLabel* centredLabel(const QString& text, const KelvraTextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new KelvraTextLabel(text, style, color, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

KelvraTrafficPanel::KelvraTrafficPanel(CommandClient* commandClient, bool connected, TunnelStatus serviceStatus, QWidget* parent)
    : QWidget(parent)
    , m_client(commandClient)
    , m_connected(connected)
    , m_serviceStatus(serviceStatus)
{
    setObjectName(QStringLiteral("kelvra.traffic"));
    QColor ruleColor = KelvraColors::textMuted();
    ruleColor.setAlphaF(0.3);
    auto* rule = new KelvraHomeRule(Qt::Vertical, ruleColor, 0, this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(columnSpacing);
    // column creates the labels and stores them in the members passed by reference, so both calls
    // must precede the first refresh. Equal stretch factors share the spare width evenly between
    // the columns.
    row->addWidget(column(KelvraBundleWords::standard(QStringLiteral("Download")), KelvraColors::accent(), m_downloadSpeed, m_downloadTotal), 1);
    row->addWidget(rule);
    row->addWidget(column(KelvraBundleWords::standard(QStringLiteral("Upload")), QColor::fromRgbF(0.77f, 0.80f, 0.82f), m_uploadSpeed, m_uploadTotal), 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // A null client is allowed: the panel then has no signals to follow and shows the fallback
    // figures.
    if (m_client) {
        QObject::connect(m_client, &CommandClient::statusChanged, this, &KelvraTrafficPanel::refresh);
        QObject::connect(m_client, &CommandClient::isConnectedChanged, this, &KelvraTrafficPanel::refresh);
    }
    // The signals report only later changes, so the labels get their first text here.
    refresh();
}

// Builds a title, a speed and a total line, and hands the two changing labels back through speed
// and total. They start empty, and refresh fills them in.
QWidget* KelvraTrafficPanel::column(const QString& title, const QColor& color, KelvraTextLabel*& speed, KelvraTextLabel*& total)
{
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(centredLabel(title.toUpper(), KelvraTypography::homeMicro(), color, column));
    speed = centredLabel(QString(), KelvraTypography::homeValue(), QColor::fromRgbF(0.91f, 0.93f, 0.93f), column);
    layout->addWidget(speed);
    auto* totalRow = new QHBoxLayout;
    totalRow->setSpacing(5);
    totalRow->addStretch(1);
    totalRow->addWidget(centredLabel(KelvraBundleWords::standard(QStringLiteral("Total")).toUpper(), KelvraTypography::homeValueSmall(),
        QColor::fromRgbF(0.85f, 0.88f, 0.89f), column));
    total = centredLabel(QString(), KelvraTypography::homeValueSmall(), QColor::fromRgbF(0.85f, 0.88f, 0.89f), column);
    totalRow->addWidget(total);
    totalRow->addStretch(1);
    layout->addLayout(totalRow);
    // Assistive technology gets the title in its normal case rather than the capitals shown on
    // screen.
    column->setAccessibleName(title);
    return column;
}

// This overload hides QWidget::update inside the class, which is why the repaint below is
// requested with the qualified name.
void KelvraTrafficPanel::update(bool connected, TunnelStatus serviceStatus)
{
    if (connected == m_connected && serviceStatus == m_serviceStatus) {
        return;
    }
    // Taken before the members change, since accent is computed from them. If the panel is
    // connected and the service status moves to connected, the colour changes and a repaint
    // follows; if the panel is not connected, a new service status leaves the colour as it was.
    const QColor before = accent();
    m_connected = connected;
    m_serviceStatus = serviceStatus;
    refresh();
    if (accent() != before) {
        QWidget::update();
    }
}

// The client pointer is a QPointer and becomes null when the client is destroyed, so it is checked
// on each call. The service status plays no part here, although accent depends on it.
std::optional<ZovavuStatusMessage> KelvraTrafficPanel::shownStatus() const
{
    if (!m_connected || !m_client || !m_client->isConnected()) {
        return std::nullopt;
    }
    return m_client->status();
}

QColor KelvraTrafficPanel::accent() const
{
    return m_connected && m_serviceStatus == TunnelStatus::connected ? KelvraColors::accent() : KelvraColors::textTertiary();
}

void KelvraTrafficPanel::refresh()
{
    std::optional<ZovavuStatusMessage> status = shownStatus();
    // A status can arrive without traffic figures; it is dropped so that its counters are not
    // shown as measurements.
    if (status && !status->trafficAvailable) {
        status.reset();
    }
    // All four labels are written from one message on every path, so figures from an earlier
    // connection do not linger after a disconnect.
    const ZovavuStatusMessage shown = status.value_or(ZovavuStatusMessage {});
    m_downloadSpeed->setText(ZovavuFormatBytes(shown.downlink) + QStringLiteral("/s"));
    m_downloadTotal->setText(ZovavuFormatBytes(shown.downlinkTotal));
    m_uploadSpeed->setText(ZovavuFormatBytes(shown.uplink) + QStringLiteral("/s"));
    // Each label draws its own change; the panel under them changes only with its accent.
    m_uploadTotal->setText(ZovavuFormatBytes(shown.uplinkTotal));
}

void KelvraTrafficPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KelvraGlassPanel::paint(painter, QRectF(rect()), accent(), cornerRadius);
}

} // namespace kelvra
