#pragma once
// The "On Demand Rules" settings page (OnDemandRulesViewModel): a progress indicator while
// the settings are read, then the mode picker with its explanation, the rules (only in the
// rules mode) with their add button, rows and editors, and Reset. Pickers run their handlers
// only for the user's changes.

#include "ApplicationLibrary/foundation/GroupedForm.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class OnDemandRulesViewModel;
class TunnelControl;
struct OnDemandRule;

class OnDemandRulesView : public QWidget {
    Q_OBJECT

public:
    explicit OnDemandRulesView(TunnelControl& tunnel, QWidget* parent = nullptr);
    // Takes ownership of `model`.
    explicit OnDemandRulesView(OnDemandRulesViewModel* model, QWidget* parent = nullptr);

    OnDemandRulesViewModel* model() const { return m_model; }
    GroupedForm* form() const { return m_form; }

    // Opens the editor for a new rule, or for the rule at `index`.
    void openNewRule();
    void openRule(int index);

private:
    void showState();
    void buildForm();
    QWidget* rulesSection();
    // Said while NetworkManager does not answer.
    QWidget* networkManagerNotice();

    OnDemandRulesViewModel* m_model;
    QStackedLayout* m_stack = nullptr;
    QPointer<GroupedForm> m_form;
};

} // namespace kelvra
