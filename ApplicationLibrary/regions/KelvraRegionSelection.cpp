#include "ApplicationLibrary/regions/KelvraRegionSelection.h"

#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionList.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"

namespace kelvra {

using namespace KelvraRegionJournal;

KelvraRegionSelection::KelvraRegionSelection(const KelvraRegionList& list, QObject* parent)
    : QObject(parent)
    , m_list(list)
    , m_selectedRegion(KelvraRegionStorage::loadSelection())
    , m_language(KelvraLanguage::current())
{
}

void KelvraRegionSelection::setRegions(QList<KelvraRegionItem> regions)
{
    if (m_regions != regions) {
        m_regions = std::move(regions);
        Q_EMIT regionsChanged();
    }
}

void KelvraRegionSelection::setSelectedRegion(std::optional<KelvraRegionItem> region)
{
    if (m_selectedRegion != region) {
        m_selectedRegion = std::move(region);
        Q_EMIT selectedRegionChanged();
    }
}

void KelvraRegionSelection::rebuild() { setRegions(m_list.regions(m_regions, m_language)); }

bool KelvraRegionSelection::setLanguage(KelvraLanguage language)
{
    if (language == m_language) {
        return false;
    }
    m_language = language;
    rebuild();
    return true;
}

void KelvraRegionSelection::restore(bool latencyPassCompleted)
{
    if (const std::optional<QString> savedID = KelvraRegionStorage::selectedRegionID()) {
        for (const KelvraRegionItem& region : m_regions) {
            if (region.server.id == *savedID) {
                setSelectedRegion(region);
                return;
            }
        }
    }
    const std::optional<KelvraRegionItem> choice = KelvraRegionChoice::automaticSelection(m_regions, latencyPassCompleted);
    if (!choice) {
        return;
    }
    setSelectedRegion(choice);
    KelvraRegionStorage::saveSelection(*choice);
    logRegion(QStringLiteral("region_auto_selected id=") + choice->server.id);
}

void KelvraRegionSelection::applyStartupFallback(
    const std::optional<QString>& savedRegionID, bool passCompleted, bool noManualSelection, bool tunnelIdle)
{
    const std::optional<KelvraRegionItem> fallback
        = KelvraRegionChoice::regionStartupFallback(m_regions, savedRegionID, passCompleted, true, noManualSelection, tunnelIdle);
    if (fallback) {
        KelvraRegionStorage::saveSelection(*fallback);
        setSelectedRegion(fallback);
        logRegion(QStringLiteral("region_startup_authenticated_fallback id=") + fallback->server.id);
    }
}

} // namespace kelvra
