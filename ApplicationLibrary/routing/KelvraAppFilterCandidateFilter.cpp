/*
 * Decides which candidates are still worth offering beside a draft's rules. The constructor
 * collects the rules' paths and identifiers into sets, so testing a candidate is a few lookups
 * however many rules there are. Each list function then drops covered candidates and those that do
 * not match the trimmed search, keeping the input order. The sets are not updated afterwards, so a
 * changed draft needs a new filter.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterCandidateFilter.h"

#include "Library/storage/KelvraAppFilterProtection.h"

#include <QFileInfo>

namespace kelvra {

namespace {

using RuleKind = KelvraAppFilterRule::Kind;

bool isBlank(QChar character) { return character == QLatin1Char(' ') || character == QLatin1Char('\t'); }

} // namespace

KelvraAppFilterCandidateFilter::KelvraAppFilterCandidateFilter(const KelvraAppFilterPolicy& draft)
{
    for (const KelvraAppFilterRule& rule : draft.rules) {
        if (rule.kind == RuleKind::executable) {
            if (rule.executablePath) {
                m_executablePaths.insert(*rule.executablePath);
            }
            // Kept apart from the rule's own path, because these are compared with a candidate's
            // resolved path.
            for (const QString& path : rule.resolvedExecutablePaths) {
                m_resolvedPaths.insert(path);
            }
        } else {
            if (rule.bundlePath) {
                m_applicationPaths.insert(*rule.bundlePath);
            }
            if (rule.bundleIdentifier) {
                m_bundleIdentifiers.insert(*rule.bundleIdentifier);
            }
        }
    }
}

bool KelvraAppFilterCandidateFilter::covers(const KelvraAppFilterCandidate& candidate, const ResolvedPaths& resolved) const
{
    if (candidate.kind == RuleKind::executable) {
        // A rule resolved to /opt/tool-2 also covers the candidate /opt/tool when that links to
        // the same file. A path without an entry in `resolved` is compared as it is.
        return m_executablePaths.contains(candidate.path) || m_resolvedPaths.contains(resolved.value(candidate.path, candidate.path));
    }
    // Either match is enough, so an application that was moved is still covered through its
    // identifier. A candidate without an identifier is compared by path alone.
    return m_applicationPaths.contains(candidate.path)
        || (candidate.bundleIdentifier && m_bundleIdentifiers.contains(*candidate.bundleIdentifier));
}

QList<KelvraAppFilterCandidate> KelvraAppFilterCandidateFilter::programs(const QList<KelvraAppFilterCandidate>& programs,
    const ResolvedPaths& resolved, const QString& search) const
{
    const QString trimmed = query(search);
    QList<KelvraAppFilterCandidate> offered;
    for (const KelvraAppFilterCandidate& candidate : programs) {
        if (!covers(candidate, resolved) && matches(candidate, trimmed)) {
            offered.append(candidate);
        }
    }
    return offered;
}

QList<KelvraAppFilterCandidate> KelvraAppFilterCandidateFilter::applications(const QList<KelvraAppFilterCandidate>& installed,
    const QString& search) const
{
    const QString trimmed = query(search);
    QList<KelvraAppFilterCandidate> offered;
    for (const KelvraAppFilterCandidate& candidate : installed) {
        // The empty map is enough here, since applications are not compared by resolved path.
        if (!covers(candidate, {}) && !KelvraAppFilterProtection::isProtectedBundle(candidate.bundleIdentifier.value_or(QString()))
            && matches(candidate, trimmed)) {
            offered.append(candidate);
        }
    }
    return offered;
}

bool KelvraAppFilterCandidateFilter::matches(const KelvraAppFilterCandidate& candidate, const QString& query)
{
    if (candidate.kind == RuleKind::executable) {
        return anyContains({ &candidate.displayName, &candidate.path }, query);
    }
    // A missing identifier is passed as null, which anyContains skips.
    return anyContains({ &candidate.displayName, candidate.bundleIdentifier ? &*candidate.bundleIdentifier : nullptr }, query);
}

// Trims spaces and tabs at both ends and keeps inner ones: two spaces, "fire fox" and a tab make
// 11 characters, begin stops at 2 and end at 10, leaving the 8 between. A search of blanks only
// becomes empty.
QString KelvraAppFilterCandidateFilter::query(const QString& search)
{
    qsizetype begin = 0;
    qsizetype end = search.size();
    while (begin < end && isBlank(search.at(begin))) {
        ++begin;
    }
    while (end > begin && isBlank(search.at(end - 1))) {
        --end;
    }
    return search.mid(begin, end - begin);
}

bool KelvraAppFilterCandidateFilter::anyContains(std::initializer_list<const QString*> texts, const QString& query)
{
    // An empty query accepts every candidate, so the whole list shows before the user types.
    if (query.isEmpty()) {
        return true;
    }
    for (const QString* text : texts) {
        if (text && text->contains(query, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QString KelvraAppFilterCandidateFilter::resolvedPath(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist or a broken link; the path
    // itself then stays usable for comparison.
    return canonical.isEmpty() ? path : canonical;
}

} // namespace kelvra
