#pragma once
// The colour theme picker of one appearance: the catalog themes whose darkness matches it,
// sorted by name and grouped by initial, searchable. It stores nothing; the caller's
// selection action does.

#include "ApplicationLibrary/terminalappearance/NamePickerView.h"
#include "ApplicationLibrary/terminalappearance/TerminalAppearanceScheme.h"

namespace kelvra {

class ThemePickerView : public NamePickerView {
    Q_OBJECT

public:
    using Scheme = TerminalAppearanceScheme;

    ThemePickerView(Scheme scheme, const QString& selected, std::function<void(const QString&)> onSelect,
        QWidget* parent = nullptr);

    Scheme scheme() const { return m_scheme; }

    // The names of the catalog themes that are dark for `dark` and light for `light`, in
    // name order (stable, so names equal but for case keep catalog order).
    static QStringList pool(Scheme scheme);

private:
    Scheme m_scheme;
};

} // namespace kelvra
