#pragma once
// The status card beside the connect button: the connection's status title on the leading
// side; on the trailing side the region the tunnel uses or will use (flag, name, signal bars
// of its measured quality, a light for its server load), which opens the region picker.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/home/KelvraConnectButtonState.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "Library/storage/KelvraTunnelState.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraHitAreaButton;
class KelvraRegionManager;
class KelvraTextLabel;

class KelvraConnectionStatusCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int sectionHeight = 68;
    static constexpr int statusHeight = 36;
    static constexpr int cardHeight = 152;
    static constexpr qreal cornerRadius = 22;
    static constexpr int flagSize = 27;

    KelvraConnectionStatusCard(KelvraConnectButtonState buttonState, KelvraStrings strings, KelvraRegionManager& regionManager,
        std::optional<KelvraAppliedTunnel> applied, std::function<void()> onRegionTap, QWidget* parent = nullptr);

    void update(KelvraConnectButtonState buttonState, KelvraStrings strings, std::optional<KelvraAppliedTunnel> applied);

    // The region, name and flag the card shows: while the engine runs, the region the
    // tunnel host applied, or for another engine profile its name and no region; otherwise
    // the selected one.
    std::optional<KelvraRegionItem> displayedRegion() const;
    QString displayedRegionName() const;
    QString displayedFlag() const;
    QColor accent() const;

    KelvraTextLabel* statusTitle() const { return m_title; }
    KelvraHitAreaButton* regionButton() const { return m_regionButton; }
    KelvraTextLabel* regionName() const { return m_name; }
    KelvraTextLabel* regionFlag() const { return m_flag; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool coreReady() const;
    void refresh();

    KelvraConnectButtonState m_state;
    KelvraStrings m_strings;
    QPointer<KelvraRegionManager> m_regions;
    std::optional<KelvraAppliedTunnel> m_applied;
    KelvraTextLabel* m_title;
    KelvraHitAreaButton* m_regionButton;
    KelvraTextLabel* m_flag;
    KelvraTextLabel* m_name;
    QWidget* m_indicators;
};

} // namespace kelvra
