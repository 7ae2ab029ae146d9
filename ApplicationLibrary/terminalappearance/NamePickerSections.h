#pragma once
// The list logic the theme and font pickers share: the pool sorted by name, its sections by
// upper-cased initial ("#" for names that do not begin with a letter), and the search.

#include <QList>
#include <QString>
#include <QStringList>

namespace kelvra::NamePickerSections {

struct Section {
    QString key;
    QStringList names;

    friend bool operator==(const Section&, const Section&) = default;
};

// Case-insensitive, locale-aware order (QCollator); names that compare equal keep their
// order in `names`.
QStringList sorted(QStringList names);

// The section key of one name: its first character upper-cased (which may be longer than
// one character), or "#" when the name is empty or does not begin with a letter.
QString key(const QString& name);

// One section per key in plain text order (code points after canonical normalisation, so
// "#" first and initials beyond basic Latin after "Z"); each keeps the pool's order.
QList<Section> grouped(const QStringList& pool);

// The names whose lower-cased form contains the lower-cased search text, in pool order.
QStringList filtered(const QStringList& pool, const QString& searchText);

} // namespace kelvra::NamePickerSections
