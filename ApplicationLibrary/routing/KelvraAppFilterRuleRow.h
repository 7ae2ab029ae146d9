#pragma once
// One rule of the editor's list: its icon, name, detail line (kind, location or desktop-file
// id, how it was identified, further matched paths) and notes, the action picker and the
// delete button. Its objectName is "kelvra.macAppFilter.rule." followed by the rule's
// identity key; the picker and the button add ".action" and ".delete".

#include "ApplicationLibrary/catalog/KelvraRoutingMode.h"
#include "Library/storage/KelvraAppFilterRule.h"

#include <QWidget>

namespace kelvra {

class KelvraHitAreaButton;
class KelvraAppFilterActionPicker;
class KelvraAppFilterIcon;
class KelvraTextLabel;

class KelvraAppFilterRuleRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int iconSide = 32;
    static constexpr int spacing = 12;
    static constexpr int verticalInset = 10;

    explicit KelvraAppFilterRuleRow(QWidget* parent = nullptr);

    // Shows `rule` (its texts in the interface language; the missing-file note as the file
    // system is now).
    void setRule(const KelvraAppFilterRule& rule, KelvraRoutingMode routingMode);
    const KelvraAppFilterRule& rule() const { return m_rule; }
    // The picker and the delete button take input.
    void setEditable(bool editable);

    KelvraAppFilterActionPicker* picker() const { return m_picker; }
    KelvraHitAreaButton* deleteButton() const { return m_delete; }
    KelvraTextLabel* detailLabel() const { return m_detail; }
    // The notes shown, one line each.
    QStringList notes() const;

Q_SIGNALS:
    void actionChosen(const QUuid& id, kelvra::KelvraAppFilterAction action);
    void deleteRequested(const kelvra::KelvraAppFilterRule& rule);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshDeleteIcon();

    KelvraAppFilterRule m_rule;
    KelvraAppFilterIcon* m_icon;
    KelvraTextLabel* m_name;
    KelvraTextLabel* m_detail;
    QWidget* m_notes;
    QList<KelvraTextLabel*> m_noteLabels;
    KelvraAppFilterActionPicker* m_picker;
    KelvraHitAreaButton* m_delete;
};

} // namespace kelvra
