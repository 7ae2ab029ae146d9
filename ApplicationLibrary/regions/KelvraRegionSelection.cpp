/*
 * Holds the region items shown to the user, an index from server id to positions, and a separate
 * copy of the selected region. New lists come in through setRegions(), which rebuilds the index
 * before it signals, while measurements change items in place. Because the selected region is a
 * copy, neither path touches it: restore() has to run afterwards to bring it up to date from the
 * saved id. Large lists are made on a worker and checked against the present state before they are
 * put in.
 */
#include "ApplicationLibrary/regions/KelvraRegionSelection.h"

#include "ApplicationLibrary/regions/KelvraRegionChoice.h"
#include "ApplicationLibrary/regions/KelvraRegionJournal.h"
#include "ApplicationLibrary/regions/KelvraRegionList.h"
#include "ApplicationLibrary/regions/KelvraRegionStorage.h"
#include "Library/core/BlockingIO.h"

#include <QPointer>

namespace kelvra {

using namespace KelvraRegionJournal;

// The saved selection is available at once, before there are any regions. The list is held by
// reference and must outlive this object.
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
        // Comes before the signal, so a listener that calls region() finds positions that match
        // the new list.
        index();
        Q_EMIT regionsChanged();
    }
}

// An id may occur more than once: the ids a, b, a give a the positions 0 and 2, and b the position
// 1.
void KelvraRegionSelection::index()
{
    m_positions.clear();
    m_positions.reserve(m_regions.size());
    for (qsizetype position = 0; position < m_regions.size(); ++position) {
        m_positions[std::as_const(m_regions)[position].server.id].append(position);
    }
}

// Gives the first item with the id, or null. The pointer leads into the list and must not be kept
// across a change of it.
const KelvraRegionItem* KelvraRegionSelection::region(const QString& id) const
{
    const auto found = m_positions.constFind(id);
    return found == m_positions.constEnd() ? nullptr : &m_regions[found->first()];
}

void KelvraRegionSelection::updateRegion(const QString& id, const std::function<bool(KelvraRegionItem&)>& change)
{
    const auto found = m_positions.constFind(id);
    if (found == m_positions.constEnd()) {
        return;
    }
    // Copied: a listener may replace the list, and with it the index.
    const QVarLengthArray<qsizetype, 1> positions = *found;
    for (const qsizetype position : positions) {
        // The size is read again each time, since a listener may have put in a shorter list.
        if (position < m_regions.size() && change(m_regions[position])) {
            Q_EMIT regionChanged(position);
        }
    }
}

void KelvraRegionSelection::updateRegions(const std::function<bool(KelvraRegionItem&)>& change)
{
    bool changed = false;
    for (KelvraRegionItem& region : m_regions) {
        // `change` stands first so that it runs for every region; the other way round, `||` would
        // skip the rest after the first change.
        changed = change(region) || changed;
    }
    if (changed) {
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

// True means the regions were rebuilt, false that the object is gone or the result no longer
// wanted. `stillWanted` is asked only after the worker hop: 499 servers are rebuilt at once
// without it, 500 take the hop.
QCoro::Task<bool> KelvraRegionSelection::rebuildOffThread(std::function<bool()> stillWanted)
{
    // Below this many servers the items are made in a few milliseconds: no hop to a worker.
    constexpr qsizetype kLargeList = 500;
    if (m_list.profiles().size() < kLargeList) {
        rebuild();
        co_return true;
    }
    const QPointer<KelvraRegionSelection> self(this);
    // This copy shares its data with the list and keeps it alive, so a differing data address
    // after the hop shows that the servers were replaced.
    const QList<KelvraServerProfile> servers = m_list.profiles();
    const KelvraLanguage language = m_language;
    QList<KelvraRegionItem> items
        = co_await BlockingIO::run([servers, language] { return KelvraRegionList::items(servers, language); });
    if (!self || !stillWanted()) {
        co_return false;
    }
    // The language or the servers changed meanwhile: made here again for what they are now.
    if (language != m_language || servers.constData() != m_list.profiles().constData()) {
        rebuild();
        co_return true;
    }
    // The measurements are the ones of now, not of before the hop.
    setRegions(KelvraRegionList::withMeasurements(std::move(items), m_regions));
    co_return true;
}

bool KelvraRegionSelection::setLanguage(KelvraLanguage language)
{
    if (language == m_language) {
        return false;
    }
    m_language = language;
    rebuild();
    return true;
}

// A saved region that is in the list wins. Otherwise an automatic choice is made and saved, so the
// next call finds it as the saved one; without a choice the present selection stays.
void KelvraRegionSelection::restore(bool latencyPassCompleted)
{
    if (const std::optional<QString> savedID = KelvraRegionStorage::selectedRegionID()) {
        if (const KelvraRegionItem* saved = region(*savedID)) {
            setSelectedRegion(*saved);
            return;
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
        // Must be saved: the latency pass calls restore() next, which would otherwise bring back
        // the old saved region.
        KelvraRegionStorage::saveSelection(*fallback);
        setSelectedRegion(fallback);
        logRegion(QStringLiteral("region_startup_authenticated_fallback id=") + fallback->server.id);
    }
}

} // namespace kelvra
