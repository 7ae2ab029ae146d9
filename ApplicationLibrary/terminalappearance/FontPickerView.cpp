/*
 * Prepares the titles, names and row fonts with which the general name picker becomes a font
 * picker; the picker's behaviour itself comes from the base class. Installed families and a list
 * given by the caller both pass through `familyPool`, so the base receives them sorted and without
 * repeats.
 */
#include "ApplicationLibrary/terminalappearance/FontPickerView.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/terminalappearance/NamePickerSections.h"

#include <QFontDatabase>
#include <QSet>

namespace kelvra {

namespace {

constexpr int rowFontSize = 17;

NamePickerView::Setup setupFor(const QString& selected, std::function<void(const QString&)> onSelect, QStringList pool)
{
    NamePickerView::Setup setup;
    setup.title = KelvraBundleWords::standard(QStringLiteral("Font"));
    setup.searchHeader = KelvraBundleWords::standard(QStringLiteral("Fonts"));
    setup.pool = std::move(pool);
    setup.selected = selected;
    setup.onSelect = std::move(onSelect);
    setup.fixedRows = { { KelvraBundleWords::standard(QStringLiteral("Follow Theme")), QString() } };
    setup.rowFont = [](const QString& family) -> std::optional<QFont> {
        // The empty family belongs to the "Follow Theme" row, which names no font of its own and
        // so gets none here.
        if (family.isEmpty()) {
            return std::nullopt;
        }
        QFont font(family);
        font.setPixelSize(rowFontSize);
        return font;
    };
    return setup;
}

} // namespace

// Only an absent `pool` reads the installed fonts; an empty list is used as it is.
FontPickerView::FontPickerView(const QString& selected, std::function<void(const QString&)> onSelect,
    std::optional<QStringList> pool, QWidget* parent)
    : NamePickerView(setupFor(selected, std::move(onSelect), pool ? familyPool(*pool) : monospacedFontFamilies()),
        QStringLiteral("kelvra.terminal.fontPicker"), parent)
{
}

QStringList FontPickerView::monospacedFontFamilies()
{
    QStringList fixed;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            fixed.append(family);
        }
    }
    return familyPool(fixed);
}

QStringList FontPickerView::familyPool(const QStringList& families)
{
    QStringList unique;
    QSet<QString> seen;
    // The list keeps the order of first appearance, which the set alone would lose. "Menlo",
    // "Courier", "Menlo" becomes "Menlo", "Courier" here and "Courier", "Menlo" after sorting.
    // Names differing only in case both stay.
    for (const QString& family : families) {
        if (!seen.contains(family)) {
            seen.insert(family);
            unique.append(family);
        }
    }
    return NamePickerSections::sorted(unique);
}

} // namespace kelvra
