#pragma once
// The terminal font picker: the installed fixed-pitch families, each once, sorted and
// grouped by initial, searchable, below a "Follow Theme" row that stands for the empty
// family. Each row is set in its own family. It stores nothing; the caller's selection
// action does.

#include "ApplicationLibrary/terminalappearance/NamePickerView.h"

namespace kelvra {

class FontPickerView : public NamePickerView {
    Q_OBJECT

public:
    // Reads the installed families now; `pool` replaces them (tests).
    FontPickerView(const QString& selected, std::function<void(const QString&)> onSelect,
        std::optional<QStringList> pool = std::nullopt, QWidget* parent = nullptr);

    // The installed fixed-pitch families, sorted, each once.
    static QStringList monospacedFontFamilies();
    // `families` without repeats, in case-insensitive order (stable).
    static QStringList familyPool(const QStringList& families);
};

} // namespace kelvra
