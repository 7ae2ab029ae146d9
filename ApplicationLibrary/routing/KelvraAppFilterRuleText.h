#pragma once
// The texts of a rule as the editor's rule rows show them: the action labels, the detail
// line (kind, location or desktop-file id, how the program was identified, further matched
// paths), the notes in order (missing file, the action's effect, the Safari note) and the
// limitations list. In the interface language. The missing-file note reads the file system
// at the time it is asked for.

#include "ApplicationLibrary/catalog/KelvraRoutingMode.h"
#include "Library/storage/KelvraAppFilterRule.h"

#include <QString>
#include <QStringList>

namespace kelvra::KelvraAppFilterRuleText {

// " · ": the separator of the detail line's parts.
QString separator();
// A path or identifier set apart as left-to-right text, so its slashes and dots stay in
// place inside a right-to-left sentence.
QString isolated(const QString& text);

QString actionTitle(KelvraAppFilterAction action);
// "App" or "Program".
QString kindTitle(KelvraAppFilterRule::Kind kind);
// How the program was identified: unsigned, a system file, or signed with a Team ID.
QString signatureText(const KelvraAppFilterRule& rule);
// Everything after the kind and the separator: the location (programs) or the desktop-file
// id (applications), the signature text and, for programs that match further paths, a
// second line "Also matches: …" (after a line separator).
QString detail(const KelvraAppFilterRule& rule);
// The kind, the separator and the detail.
QString detailLine(const KelvraAppFilterRule& rule);
QStringList notes(const KelvraAppFilterRule& rule, KelvraRoutingMode routingMode);
// The nine limitation texts.
QStringList limitations();

} // namespace kelvra::KelvraAppFilterRuleText
