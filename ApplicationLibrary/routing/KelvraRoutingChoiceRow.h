#pragma once
// One selectable row of the routing modes: the symbol in the accent colour, the title and
// an optional wrapping detail, and a filled check mark while selected (an empty circle
// otherwise); the whole row answers clicks. It reads as a checked button to assistive
// technology while selected; a click only runs the action, the owner sets the selection.

#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"

#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace kelvra {

class KelvraTextLabel;

class KelvraRoutingChoiceRow : public KelvraHitAreaButton {
    Q_OBJECT
    Q_PROPERTY(bool selected READ selected WRITE setSelected)

public:
    static constexpr int verticalPadding = 14;
    static constexpr int spacing = 12;
    static constexpr int textSpacing = 6;
    static constexpr int symbolSide = 22;

    KelvraRoutingChoiceRow(const QString& title, std::optional<QString> detail, const QString& icon, bool selected,
        std::function<void()> action, QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    std::optional<QString> detail() const;
    void setDetail(const std::optional<QString>& detail);
    const QString& icon() const { return m_icon; }
    bool selected() const { return isChecked(); }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void nextCheckState() override;
    void changeEvent(QEvent* event) override;

private:
    void updateSymbols();

    QString m_icon;
    QLabel* m_symbol;
    KelvraTextLabel* m_title;
    KelvraTextLabel* m_detail;
    QWidget* m_check;
};

} // namespace kelvra
