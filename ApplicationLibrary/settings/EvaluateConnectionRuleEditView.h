#pragma once
// The editor of one evaluate-connection rule, shown in a sheet over the on-demand rule
// editor: its action, match domains, and for "connect if needed" its DNS servers and probe
// URL. It works on a copy and hands it to `onSave` only on Save, which needs a match domain
// and an acceptable probe URL (also while the probe field is hidden) (RuleEditSheet.h).

#include "ApplicationLibrary/settings/RuleEditSheet.h"
#include "Library/storage/EvaluateConnectionRule.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelvra {

class FormSection;
class StringListAddRow;

class EvaluateConnectionRuleEditView : public RuleEditor<EvaluateConnectionRule> {
    Q_OBJECT

public:
    EvaluateConnectionRuleEditView(EvaluateConnectionRule rule, std::function<void(EvaluateConnectionRule)> onSave, QWidget* parent = nullptr);

    // Opens the editor in a window-modal sheet over `parent`'s window.
    static EvaluateConnectionRuleEditView* present(QWidget* parent, EvaluateConnectionRule rule,
                                                   std::function<void(EvaluateConnectionRule)> onSave);

    bool canSave() const;

protected:
    bool isAcceptable() const override { return canSave(); }

private:
    void addDomain();
    void addDNSServer();
    void showRule();

    QComboBox* m_action = nullptr;
    QLabel* m_actionFooter = nullptr;
    QVBoxLayout* m_domains = nullptr;
    StringListAddRow* m_domainRow = nullptr;
    FormSection* m_dnsSection = nullptr;
    QVBoxLayout* m_servers = nullptr;
    StringListAddRow* m_serverRow = nullptr;
    QLabel* m_serverError = nullptr;
    FormSection* m_probeSection = nullptr;
    QLineEdit* m_probe = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kelvra
