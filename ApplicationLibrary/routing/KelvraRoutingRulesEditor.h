#pragma once
// The routing screen's custom-rules editor: the form for one destination rule (kind, value,
// action; "Add rule" or, while a rule is edited, "Save rule" and cancel), the note on rule
// order, and the draft's rules in order, each with its edit, move and delete buttons. It
// shows the view model's draft and form and reports every user action to it.

#include "ApplicationLibrary/catalog/KelvraRoutingRule.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace kelvra {

class KelvraAppFilterViewModel;
class KelvraRoutingPlainButton;
class KelvraTextLabel;

class KelvraRoutingRulesEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 20;
    static constexpr int fieldPadding = 12;
    static constexpr int fieldHeight = 36;

    // `cancelTitle` is the caption of the form's cancel button.
    KelvraRoutingRulesEditor(KelvraAppFilterViewModel& model, const QString& cancelTitle, QWidget* parent = nullptr);

    // Shows the model's form and rules now, with texts in the current language.
    void refresh();

    QLineEdit* destinationField() const { return m_value; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshTexts();
    void rebuildRows();

    KelvraAppFilterViewModel& m_model;
    KelvraTextLabel* m_kindTitle;
    QComboBox* m_kind;
    QLineEdit* m_value;
    KelvraTextLabel* m_actionTitle;
    QComboBox* m_action;
    KelvraRoutingPlainButton* m_save;
    KelvraRoutingPlainButton* m_cancel;
    KelvraTextLabel* m_order;
    KelvraTextLabel* m_empty;
    QWidget* m_rows;
    QVBoxLayout* m_rowsLayout;
    // The rules the rows show (none before the first build), so a change elsewhere in the
    // draft leaves them in place.
    QList<KelvraRoutingRule> m_shownRules;
};

} // namespace kelvra
