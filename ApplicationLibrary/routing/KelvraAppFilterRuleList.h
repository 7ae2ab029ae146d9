#pragma once
// The per-application rules editor's "Configured rules": the heading, the empty-state text
// while the draft has no rule, and one row per rule of the draft that matches the search.
// Rows are kept and updated in place, so a search keystroke only shows and hides them. The
// rows' pickers and delete buttons take input while the editor may change rules. It
// follows the editor's view model by itself.

#include <QHash>
#include <QList>
#include <QUuid>
#include <QWidget>

class QVBoxLayout;

namespace kelvra {

class KelvraAppFilterEditorViewModel;
class KelvraAppFilterRuleRow;
class KelvraTextLabel;

class KelvraAppFilterRuleList : public QWidget {
    Q_OBJECT

public:
    explicit KelvraAppFilterRuleList(KelvraAppFilterEditorViewModel& model, QWidget* parent = nullptr);

    // The rows anew from the draft (texts in the interface language, notes as the file
    // system is now).
    void refresh();
    void retranslate();

private:
    void refreshVisibility();
    void refreshEditable();

    KelvraAppFilterEditorViewModel& m_model;
    KelvraTextLabel* m_heading;
    KelvraTextLabel* m_empty;
    QVBoxLayout* m_list;
    QHash<QUuid, KelvraAppFilterRuleRow*> m_rows;
    QList<QUuid> m_order;
};

} // namespace kelvra
