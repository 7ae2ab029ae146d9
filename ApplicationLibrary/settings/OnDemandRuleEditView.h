#pragma once
// The editor of one on-demand rule, shown in a sheet over the rules page: its action and
// interface type, its network conditions, its probe URL and, for the evaluate-connection
// action, its ordered connection rules (each edited in a sheet of its own). It works on a
// copy and hands it to `onSave` only on Create or Save, which an unacceptable probe URL
// disables (RuleEditSheet.h).

#include "ApplicationLibrary/settings/RuleEditSheet.h"
#include "Library/storage/OnDemandRule.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelvra {

class OnDemandRuleEditView : public RuleEditor<OnDemandRule> {
    Q_OBJECT

public:
    OnDemandRuleEditView(OnDemandRule rule, std::function<void(OnDemandRule)> onSave, bool isNew, QWidget* parent = nullptr);

    // Opens the editor in a window-modal sheet over `parent`'s window.
    static OnDemandRuleEditView* present(QWidget* parent, OnDemandRule rule, std::function<void(OnDemandRule)> onSave, bool isNew);

    bool isProbeURLValid() const;

protected:
    bool isAcceptable() const override { return isProbeURLValid(); }

private:
    void showActionFooter();
    void showProbeState();
    void showConnectionRules();
    void editConnectionRule(const EvaluateConnectionRule& rule, bool isNew);
    QWidget* connectionRuleRow(int index);

    bool m_isNew;
    QComboBox* m_action = nullptr;
    QComboBox* m_interface = nullptr;
    QLabel* m_actionFooter = nullptr;
    QLineEdit* m_probe = nullptr;
    QLabel* m_probeError = nullptr;
    QWidget* m_connectionSection = nullptr;
    QVBoxLayout* m_connectionRows = nullptr;
    QPushButton* m_confirm = nullptr;
};

} // namespace kelvra
