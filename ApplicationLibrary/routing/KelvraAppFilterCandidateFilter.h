#pragma once
// Which candidates the editor offers: those no rule of the draft covers yet (applications
// other than Kelvra's own) and that match the search text. What the draft covers is
// gathered once per draft, so a search keystroke only tests each candidate's texts.
//
// A program is covered by an executable rule whose executable path is the program's path,
// or whose resolved paths hold the program's path with its links resolved; an application
// by an application rule with its desktop entry's file or, when it has one, its
// desktop-file id. Texts compare whole and case-sensitively.

#include "ApplicationLibrary/catalog/KelvraAppFilterCandidate.h"
#include "Library/storage/KelvraAppFilterPolicy.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kelvra {

class KelvraAppFilterCandidateFilter {
public:
    // Candidate path to that path with its links resolved; a path missing here counts as
    // resolving to itself.
    using ResolvedPaths = QHash<QString, QString>;

    KelvraAppFilterCandidateFilter() = default;
    explicit KelvraAppFilterCandidateFilter(const KelvraAppFilterPolicy& draft);

    bool covers(const KelvraAppFilterCandidate& candidate, const ResolvedPaths& resolved) const;

    // Not covered, not protected, matching the search; in the given order.
    QList<KelvraAppFilterCandidate> programs(const QList<KelvraAppFilterCandidate>& programs, const ResolvedPaths& resolved,
        const QString& search) const;
    QList<KelvraAppFilterCandidate> applications(const QList<KelvraAppFilterCandidate>& installed, const QString& search) const;

    // Whether a candidate still on offer after covering matches the query (the trimmed
    // search): its name, and its path (programs) or desktop-file id (applications).
    static bool matches(const KelvraAppFilterCandidate& candidate, const QString& query);
    // The search text trimmed of spaces and tabs at both ends (line breaks stay).
    static QString query(const QString& search);
    // Whether any present text contains the query (already trimmed), ignoring case; true for
    // an empty one.
    static bool anyContains(std::initializer_list<const QString*> texts, const QString& query);
    // The program's path with its symbolic links resolved (the path itself when it cannot be).
    static QString resolvedPath(const QString& path);

private:
    QSet<QString> m_executablePaths;
    QSet<QString> m_resolvedPaths;
    QSet<QString> m_applicationPaths;
    QSet<QString> m_bundleIdentifiers;
};

} // namespace kelvra
