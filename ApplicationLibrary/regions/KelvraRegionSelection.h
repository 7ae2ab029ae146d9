#pragma once
// The region manager's region items and the selected one: the servers of the region list
// named in one language, and the selection with its restoration (the saved region, else the
// automatic choice, which is saved) and its start-up fallback off a saved region whose
// authenticated probe failed. The selection starts as the saved placeholder. Main thread.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

class KelvraRegionList;

class KelvraRegionSelection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<kelvra::KelvraRegionItem> regions READ regions NOTIFY regionsChanged)
    Q_PROPERTY(std::optional<kelvra::KelvraRegionItem> selectedRegion READ selectedRegion NOTIFY selectedRegionChanged)

public:
    // Names the regions of `list` in the current language.
    explicit KelvraRegionSelection(const KelvraRegionList& list, QObject* parent = nullptr);

    const QList<KelvraRegionItem>& regions() const { return m_regions; }
    const std::optional<KelvraRegionItem>& selectedRegion() const { return m_selectedRegion; }
    KelvraLanguage language() const { return m_language; }

    void setRegions(QList<KelvraRegionItem> regions);
    void setSelectedRegion(std::optional<KelvraRegionItem> region);
    // The items of the list's servers anew, keeping their measurements.
    void rebuild();
    // Names the regions in `language`; false when it is the current one.
    bool setLanguage(KelvraLanguage language);
    // The saved region when it is in the list; else the automatic choice, saved and logged.
    void restore(bool latencyPassCompleted);
    // Moves the selection off the saved region `savedRegionID` whose authenticated probe
    // failed, to the fastest region whose probe succeeded, saved and logged; nothing when a
    // condition of KelvraRegionChoice::regionStartupFallback fails.
    void applyStartupFallback(const std::optional<QString>& savedRegionID, bool passCompleted, bool noManualSelection, bool tunnelIdle);

Q_SIGNALS:
    void regionsChanged();
    void selectedRegionChanged();

private:
    const KelvraRegionList& m_list;
    QList<KelvraRegionItem> m_regions;
    std::optional<KelvraRegionItem> m_selectedRegion;
    KelvraLanguage m_language;
};

} // namespace kelvra
