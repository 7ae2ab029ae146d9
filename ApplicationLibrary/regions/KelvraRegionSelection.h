#pragma once
// The region manager's region items and the selected one: the servers of the region list
// named in one language, and the selection with its restoration (the saved region, else the
// automatic choice, which is saved) and its start-up fallback off a saved region whose
// authenticated probe failed. The selection starts as the saved placeholder. Main thread.
//
// The items are looked up by id through an index, and a measurement changes its items in
// place: one streamed result costs the same with ten regions as with ten thousand, and tells
// its listeners which items changed (regionChanged) instead of republishing the list.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVarLengthArray>

#include <functional>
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
    // The first item with `id`, or null.
    const KelvraRegionItem* region(const QString& id) const;

    void setRegions(QList<KelvraRegionItem> regions);
    // Changes every item of `id` in place with `change`, which tells whether it changed the
    // item; regionChanged for each that did.
    void updateRegion(const QString& id, const std::function<bool(KelvraRegionItem&)>& change);
    // Changes every item in place with `change`; one regionsChanged when any changed.
    void updateRegions(const std::function<bool(KelvraRegionItem&)>& change);
    void setSelectedRegion(std::optional<KelvraRegionItem> region);
    // The items of the list's servers anew, keeping their measurements.
    void rebuild();
    // The same, a large list made on a worker thread; the items are taken only when
    // `stillWanted` holds afterwards (false, and nothing changed, when it does not or the
    // selection went meanwhile).
    QCoro::Task<bool> rebuildOffThread(std::function<bool()> stillWanted);
    // Names the regions in `language`; false when it is the current one.
    bool setLanguage(KelvraLanguage language);
    // The saved region when it is in the list; else the automatic choice, saved and logged.
    void restore(bool latencyPassCompleted);
    // Moves the selection off the saved region `savedRegionID` whose authenticated probe
    // failed, to the fastest region whose probe succeeded, saved and logged; nothing when a
    // condition of KelvraRegionChoice::regionStartupFallback fails.
    void applyStartupFallback(const std::optional<QString>& savedRegionID, bool passCompleted, bool noManualSelection, bool tunnelIdle);

Q_SIGNALS:
    // The list was replaced or many of its items changed.
    void regionsChanged();
    // Only the item at `index` of regions() changed.
    void regionChanged(qsizetype index);
    void selectedRegionChanged();

private:
    void index();

    const KelvraRegionList& m_list;
    QList<KelvraRegionItem> m_regions;
    // The positions of every id in m_regions, in list order (an id may repeat).
    QHash<QString, QVarLengthArray<qsizetype, 1>> m_positions;
    std::optional<KelvraRegionItem> m_selectedRegion;
    KelvraLanguage m_language;
};

} // namespace kelvra
