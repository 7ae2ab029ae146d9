#pragma once
// The action picker of a rule row: the four actions with their labels, 190 pixels wide; a
// label longer than that is shortened with an ellipsis and shown whole in the tooltip. It
// reports only the user's choices.

#include "Library/storage/KelvraAppFilterAction.h"

#include <QComboBox>

namespace kelvra {

class KelvraAppFilterActionPicker : public QComboBox {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 190;

    explicit KelvraAppFilterActionPicker(QWidget* parent = nullptr);

    KelvraAppFilterAction action() const;
    // Shows `action` without reporting a choice.
    void setAction(KelvraAppFilterAction action);
    // The labels in the interface language.
    void retranslate();

    // The look of the editor's pickers and menus, from the colour tokens; set once on the
    // editor, whose pickers and menus inherit it.
    static QString styleSheet();

Q_SIGNALS:
    void chosen(kelvra::KelvraAppFilterAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvra
