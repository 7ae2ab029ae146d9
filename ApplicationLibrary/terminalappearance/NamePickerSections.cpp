/*
 * Plain functions over string lists, with no shared state. A section is formed by taking each
 * name's key and collecting names with equal keys. Grouping and searching keep the order they are
 * given, so a pool has to pass through sorted first to appear in name order.
 */
#include "ApplicationLibrary/terminalappearance/NamePickerSections.h"

#include <QCollator>

#include <algorithm>
#include <map>

namespace kelvra::NamePickerSections {

QStringList sorted(QStringList names)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(names.begin(), names.end(),
        [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

QString key(const QString& name)
{
    if (name.isEmpty()) {
        return QStringLiteral("#");
    }
    // The first character is a whole code point, also beyond the basic plane.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // Upper-casing can lengthen the text: "ß" becomes "SS", and the whole of it is the key, while
    // only its first code point is tested below.
    const QString upper = name.first(length).toUpper();
    const char32_t first = upper.at(0).isHighSurrogate() && upper.size() > 1
        ? QChar::surrogateToUcs4(upper.at(0), upper.at(1))
        : char32_t(upper.at(0).unicode());
    // A name such as "3024" starts with a digit and goes under "#".
    return QChar::isLetter(first) ? upper : QStringLiteral("#");
}

QList<Section> grouped(const QStringList& pool)
{
    // Code points, not UTF-16 units, so an initial beyond the basic plane sorts by its value.
    const auto byCodePoint = [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); };
    std::map<QString, QStringList, decltype(byCodePoint)> byKey(byCodePoint);
    for (const QString& name : pool) {
        // Normalising joins initials that are canonically equal, so the Angstrom sign U+212B
        // shares a section with U+00C5.
        byKey[key(name).normalized(QString::NormalizationForm_C)].append(name);
    }
    QList<Section> sections;
    for (const auto& [sectionKey, names] : byKey) {
        sections.append({ sectionKey, names });
    }
    return sections;
}

QStringList filtered(const QStringList& pool, const QString& searchText)
{
    const QString needle = searchText.toLower();
    QStringList found;
    for (const QString& name : pool) {
        // An empty needle is contained in every name, so an empty search returns the whole pool.
        if (name.toLower().contains(needle)) {
            found.append(name);
        }
    }
    return found;
}

} // namespace kelvra::NamePickerSections
