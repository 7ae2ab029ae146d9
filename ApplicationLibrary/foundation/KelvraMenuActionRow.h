#pragma once
// A tappable menu row: the icon in a 26-pixel column, the title in rowTitle and
// textPrimary, then free space; padded 16 pixels horizontally and 15 vertically, and the
// whole row answers clicks.

#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"

#include <functional>

namespace kelvra {

class KelvraTextLabel;

class KelvraMenuActionRow : public KelvraHitAreaButton {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)

public:
    static constexpr int iconWidth = 26;

    // Takes ownership of `icon` (any widget; it is centred in its column).
    KelvraMenuActionRow(const QString& title, QWidget* icon, std::function<void()> action, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QWidget* icon() const { return m_icon; }

private:
    KelvraTextLabel* m_title;
    QWidget* m_icon;
};

} // namespace kelvra
