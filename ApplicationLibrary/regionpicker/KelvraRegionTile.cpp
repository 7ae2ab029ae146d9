/*
 * Lays out one region as a pressable row and keeps it in step with the region's data. The
 * constructor builds the child widgets once; after that set() stores new values and refresh()
 * pushes them into the children, so one tile can later show a different region. The static
 * functions turn a region or a load into the words shown and need no tile. Enabled state is kept
 * by the widget itself, not in a field, and refresh() reads it from there.
 */
#include "ApplicationLibrary/regionpicker/KelvraRegionTile.h"

#include "ApplicationLibrary/foundation/KelvraAccessibility.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/regionpicker/KelvraQualityIndicatorView.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionFlagView.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionServerLoadView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kelvra {
namespace {

// The accent bar on the leading edge of the selected tile; an empty column otherwise.
class SelectionMarker : public QWidget {
public:
    // The width is held whether or not the bar is drawn, so the flag and the name do not shift
    // when the selection moves.
    explicit SelectionMarker(QWidget* parent) : QWidget(parent) { setFixedWidth(3); }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_selected) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        // Centred by height: in a 32-point row the bar runs from 2 to 30.
        bar.addRoundedRect(QRectF(0, (height() - 28) / 2.0, 3, 28), 2, 2);
        painter.fillPath(bar, KelvraColors::accent());
    }

private:
    bool m_selected = false;
};

// The thin rule between the latency and the traffic group.
class GroupDivider : public QWidget {
public:
    explicit GroupDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QColor color = KelvraColors::textSecondary();
        color.setAlphaF(0.38f);
        QPainter(this).fillRect(rect(), color);
    }
};

} // namespace

// The name and latency labels start empty; the refresh() at the end gives them their text, along
// with the object names and accessibility values.
KelvraRegionTile::KelvraRegionTile(KelvraRegionItem region, KelvraRegionStrings strings, bool selected, bool enabled,
    std::function<void()> action, QWidget* parent)
    : KelvraHitAreaButton(parent)
    , m_region(std::move(region))
    , m_strings(std::move(strings))
    , m_selected(selected)
{
    auto* row = new QWidget(this);
    m_marker = new SelectionMarker(row);
    m_flag = new KelvraRegionFlagView(m_region, row);
    m_name = new KelvraTextLabel(QString(), KelvraTypography::bodyStrong(), KelvraColors::textPrimary(), row);
    m_name->setMinimumWidth(0);
    // Ignored together with the zero minimum lets the name shrink below its text's width. It takes
    // what the other columns leave, so a long country name cannot push the latency and traffic
    // groups out of the row.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* latencyGroup = new QWidget(row);
    // A minimum shared by all tiles, so the latency starts at the same place in each row while its
    // text fits.
    latencyGroup->setMinimumWidth(latencyGroupWidth);
    auto* latencyRow = new QHBoxLayout(latencyGroup);
    latencyRow->setContentsMargins(0, 0, 0, 0);
    latencyRow->setSpacing(5);
    m_quality = new KelvraQualityIndicatorView(m_region.quality, selected, isUnmeasured(m_region), latencyGroup);
    m_latency = new KelvraTextLabel(QString(), KelvraTypography::latency(), KelvraColors::textSecondary(), latencyGroup);
    latencyRow->addWidget(m_quality);
    latencyRow->addWidget(m_latency);
    latencyRow->addStretch(1);

    m_traffic = new QWidget(row);
    m_traffic->setMinimumWidth(trafficGroupWidth);
    auto* trafficRow = new QHBoxLayout(m_traffic);
    trafficRow->setContentsMargins(0, 0, 0, 0);
    trafficRow->setSpacing(5);
    m_trafficWord = new KelvraTextLabel(trafficWord(), KelvraTypography::small(), KelvraColors::textSecondary(), m_traffic);
    m_load = new KelvraRegionServerLoadView(m_region.server.serverLoadMbps, m_region.server.serverLoadLevel, m_traffic);
    trafficRow->addStretch(1);
    trafficRow->addWidget(m_trafficWord);
    trafficRow->addWidget(m_load);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    layout->setSpacing(0);
    layout->addWidget(m_marker);
    layout->addSpacing(7);
    layout->addWidget(m_flag);
    layout->addSpacing(9);
    layout->addWidget(m_name, 1);
    layout->addWidget(latencyGroup);
    layout->addSpacing(8);
    layout->addWidget(new GroupDivider(row));
    layout->addSpacing(8);
    layout->addWidget(m_traffic);
    // 32 + 2 * 7 gives 46 points. The tile below gets the same height, and
    // KelvraRegionTileList::tileHeight() repeats the sum to place tiles, so the three must change
    // together.
    row->setFixedHeight(rowHeight + 2 * verticalInset);
    // Faded as a whole, flag and light included, so a press that cannot work is not offered.
    m_fade = new QGraphicsOpacityEffect(row);
    // The opacity is set once; refresh() only switches the whole effect on or off.
    m_fade->setOpacity(disabledOpacity);
    row->setGraphicsEffect(m_fade);
    setContent(row);
    setFixedHeight(rowHeight + 2 * verticalInset);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAction(std::move(action));
    // Must come before refresh(), which reads isEnabled() for the fade and the accessibility
    // value.
    setEnabled(enabled);
    refresh();
}

bool KelvraRegionTile::isUnmeasured(const KelvraRegionItem& region)
{
    return isOfKind(region.latencyDiagnosticStatus, KelvraLatencyStatus::Kind::unmeasured);
}

// The order of the tests is the rule. A region being checked shows "…" even if it still holds an
// older latency, and a latency, when there is one, is shown whatever else the region reports: 48
// becomes "48 " followed by the unit word.
QString KelvraRegionTile::latencyText(const KelvraRegionItem& region, const KelvraRegionStrings& strings)
{
    if (region.quality == KelvraConnectionQuality::checking) {
        return QStringLiteral("…");
    }
    if (region.latencyMs) {
        return QString::number(*region.latencyMs) + QLatin1Char(' ') + strings.milliseconds;
    }
    // Tested before the unavailable case, so a region that is both reads as reachable.
    if (isOfKind(region.latencyDiagnosticStatus, KelvraLatencyStatus::Kind::tcpInterceptorSuspected)) {
        return strings.reachableQuality;
    }
    if (region.quality == KelvraConnectionQuality::unavailable) {
        return strings.unavailableQuality;
    }
    return QStringLiteral("—");
}

QString KelvraRegionTile::trafficWord() { return KelvraBundleWords::localized(QStringLiteral("Traffic")); }

QString KelvraRegionTile::trafficText(std::optional<double> loadMbps)
{
    // A negative, infinite or NaN load is treated like a missing one. Zero is a real reading and
    // is shown with one decimal.
    if (loadMbps && std::isfinite(*loadMbps) && *loadMbps >= 0) {
        return trafficWord() + QStringLiteral(": ") + QLocale::system().toString(*loadMbps, 'f', 1) + QStringLiteral(" Mbps");
    }
    return trafficWord() + QStringLiteral(": —");
}

// Leaves the press action alone: a tile given another region keeps the action it had, which
// therefore has to look up the region when it runs.
void KelvraRegionTile::set(KelvraRegionItem region, KelvraRegionStrings strings, bool selected, bool enabled)
{
    // A latency pass republishes the whole list once per result: only the tile whose
    // region changed has anything to redo.
    if (region == m_region && strings == m_strings && selected == m_selected && enabled == isEnabled()) {
        return;
    }
    m_region = std::move(region);
    m_strings = std::move(strings);
    m_selected = selected;
    // Changed before refresh() for the same reason as in the constructor.
    setEnabled(enabled);
    refresh();
}

void KelvraRegionTile::refresh()
{
    // A disabled effect lets the row paint directly, without the off-screen picture an active one
    // needs.
    m_fade->setEnabled(!isEnabled());
    // Object names carry the server id, so they are rewritten here in case the tile has moved on
    // to another region.
    setObjectName(QStringLiteral("kelvra.region.item.") + m_region.server.id);
    // Selection is tested first, so a selected tile reads as "selected" even while it is disabled.
    KelvraAccessibility::setValue(*this, KelvraBundleWords::standard(m_selected ? QStringLiteral("selected")
                                                                 : isEnabled()  ? QStringLiteral("available")
                                                                                : QStringLiteral("unavailable")));
    setAccessibleName(m_region.countryName);
    // The field is a plain QWidget because SelectionMarker is local to this source. The cast holds
    // as long as the constructor is the one place that sets m_marker, and sets it to a
    // SelectionMarker.
    static_cast<SelectionMarker*>(m_marker)->setSelected(m_selected);
    m_flag->setRegion(m_region);
    m_name->setText(m_region.countryName);
    m_name->setColor(m_selected ? KelvraColors::accent() : KelvraColors::textPrimary());
    m_quality->set(m_region.quality, m_selected, isUnmeasured(m_region));
    const QString latency = latencyText(m_region, m_strings);
    m_latency->setText(latency);
    m_latency->setObjectName(QStringLiteral("kelvra.region.latency.") + m_region.server.id);
    KelvraAccessibility::setValue(*m_latency, latency);
    // The label shows the bare word; the number is reachable through the tooltip and the
    // accessibility value.
    const QString traffic = trafficText(m_region.server.serverLoadMbps);
    m_trafficWord->setText(trafficWord());
    m_traffic->setToolTip(traffic);
    m_traffic->setAccessibleName(trafficWord());
    KelvraAccessibility::setValue(*m_traffic, traffic);
    m_load->setLoad(m_region.server.serverLoadMbps, m_region.server.serverLoadLevel);
}

} // namespace kelvra
