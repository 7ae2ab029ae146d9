#pragma once
// One region in the picker: a selection marker, the flag, the country name, the measured
// quality with the latency and the server load with its light. The whole row takes presses
// while enabled; a disabled tile (while the regions are checked, a pick runs, or the region
// is unavailable) is drawn faded. Its accessibility value is "selected", "available" or
// "unavailable".

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/localization/KelvraRegionStrings.h"

#include <functional>

class QGraphicsOpacityEffect;

namespace kelvra {

class KelvraQualityIndicatorView;
class KelvraRegionFlagView;
class KelvraRegionServerLoadView;
class KelvraTextLabel;

class KelvraRegionTile : public KelvraHitAreaButton {
    Q_OBJECT

public:
    static constexpr int rowHeight = 32;
    static constexpr int horizontalInset = 10;
    static constexpr int verticalInset = 7;
    static constexpr int latencyGroupWidth = 130;
    static constexpr int trafficGroupWidth = 92;
    // How much of a disabled tile shows over the picker's background.
    static constexpr qreal disabledOpacity = 0.4;

    KelvraRegionTile(KelvraRegionItem region, KelvraRegionStrings strings, bool selected, bool enabled, std::function<void()> action,
        QWidget* parent = nullptr);

    // Shows `region` in place (the same id, new measurements).
    void set(KelvraRegionItem region, KelvraRegionStrings strings, bool selected, bool enabled);

    const KelvraRegionItem& region() const { return m_region; }
    bool selected() const { return m_selected; }

    // "…" while checking, the latency, "Reachable" behind an interceptor, "Unavailable",
    // else "—".
    static QString latencyText(const KelvraRegionItem& region, const KelvraRegionStrings& strings);
    // "Traffic: 250.0 Mbps" in the system's number format, or "Traffic: —".
    static QString trafficText(std::optional<double> loadMbps);
    // "Traffic" in the saved interface language.
    static QString trafficWord();
    static bool isUnmeasured(const KelvraRegionItem& region);

    KelvraTextLabel* name() const { return m_name; }
    KelvraTextLabel* latency() const { return m_latency; }
    KelvraQualityIndicatorView* quality() const { return m_quality; }
    KelvraRegionFlagView* flag() const { return m_flag; }
    KelvraRegionServerLoadView* load() const { return m_load; }
    QWidget* trafficGroup() const { return m_traffic; }
    QWidget* marker() const { return m_marker; }

private:
    void refresh();

    KelvraRegionItem m_region;
    KelvraRegionStrings m_strings;
    bool m_selected;
    QWidget* m_marker;
    KelvraRegionFlagView* m_flag;
    KelvraTextLabel* m_name;
    KelvraQualityIndicatorView* m_quality;
    KelvraTextLabel* m_latency;
    QWidget* m_traffic;
    KelvraTextLabel* m_trafficWord;
    KelvraRegionServerLoadView* m_load;
    QGraphicsOpacityEffect* m_fade;
};

} // namespace kelvra
