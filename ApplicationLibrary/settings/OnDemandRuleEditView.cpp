/*
 * Edits a copy of one on-demand rule: its action, the conditions on the network and the list of
 * connection rules. Each control writes straight into m_rule, and three methods bring the
 * dependent widgets up to date: showActionFooter(), showProbeState() and showConnectionRules().
 * Connection rules are edited in a second sheet, whose result returns through a callback into
 * m_rule.connectionRules, so it's kept only if this editor is confirmed too. The rows for them act
 * on list positions, which is why each change to the list must be followed by
 * showConnectionRules().
 */
#include "ApplicationLibrary/settings/OnDemandRuleEditView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/EvaluateConnectionRuleEditView.h"
#include "ApplicationLibrary/settings/OnDemandInputChecks.h"
#include "ApplicationLibrary/settings/OnDemandRuleRow.h"
#include "ApplicationLibrary/settings/SettingsRows.h"
#include "ApplicationLibrary/settings/StringListSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

OnDemandRuleEditView::OnDemandRuleEditView(OnDemandRule rule, std::function<void(OnDemandRule)> onSave, bool isNew, QWidget* parent)
    : RuleEditor(QStringLiteral("kelvra.settings.onDemandRule"), std::move(rule), std::move(onSave), parent)
    , m_isNew(isNew)
{
    QVBoxLayout* column = this->column();

    // Action
    m_action = actionPicker<OnDemandRuleAction>(OnDemandRuleActions::allCases(), &OnDemandRuleActions::name, m_rule.action,
        [this](OnDemandRuleAction action) {
            m_rule.action = action;
            showActionFooter();
            showConnectionRules();
        });
    m_interface = new QComboBox;
    m_interface->setObjectName(childName("interfaceType"));
    // The enum value is stored as item data because availableCases() may leave types out, so a
    // position in the box needn't equal the value.
    for (OnDemandRuleInterfaceType type : OnDemandRuleInterfaceTypes::availableCases()) {
        m_interface->addItem(OnDemandRuleInterfaceTypes::name(type), int(type));
    }
    // findData() returns -1 for a type that isn't offered; the box then shows no selection and the
    // rule keeps its type until the user picks another.
    m_interface->setCurrentIndex(m_interface->findData(int(m_rule.interfaceTypeMatch)));
    // activated is emitted only for a choice by the user, so setting the index above doesn't write
    // to the rule.
    connect(m_interface, &QComboBox::activated, this,
        [this](int index) { m_rule.interfaceTypeMatch = OnDemandRuleInterfaceType(m_interface->itemData(index).toInt()); });
    column->addWidget(headerSection(QStringLiteral("Action"),
        QList<QWidget*> { trailingRow(QStringLiteral("Action"), m_action), trailingRow(QStringLiteral("Interface Type"), m_interface) }));
    m_actionFooter = sectionFooter({}, childName("action.footer"));
    column->addWidget(m_actionFooter);

    // Conditions
    auto* ssids = new StringListSection(KelvraBundleWords::standard("SSID Match"), KelvraBundleWords::standard("Add SSID"), m_rule.ssidMatch, childName("ssid"));
    // The section sends its whole list on each change, so the rule's list is replaced rather than
    // patched. The two sections below work the same way.
    connect(ssids, &StringListSection::changed, this, [this](const QStringList& items) { m_rule.ssidMatch = items; });
    auto* domains = new StringListSection(KelvraBundleWords::standard("DNS Search Domain"), KelvraBundleWords::standard("Add domain"), m_rule.dnsSearchDomainMatch, childName("dnsSearchDomain"));
    connect(domains, &StringListSection::changed, this, [this](const QStringList& items) { m_rule.dnsSearchDomainMatch = items; });
    auto* servers = new StringListSection(KelvraBundleWords::standard("DNS Server Address"), KelvraBundleWords::standard("Add DNS server IP"), m_rule.dnsServerAddressMatch,
        childName("dnsServerAddress"));
    connect(servers, &StringListSection::changed, this, [this](const QStringList& items) { m_rule.dnsServerAddressMatch = items; });
    // The callback reaches m_probeError and m_confirm, both created further down, so it must not
    // run before the constructor is done.
    m_probe = probeField(m_rule.probeURL, [this](const QString& text) {
        m_rule.probeURL = text;
        showProbeState();
    });
    auto* probe = new QWidget;
    auto* probeLayout = new QVBoxLayout(probe);
    probeLayout->setContentsMargins(0, 0, 0, 0);
    probeLayout->addWidget(trailingRow(QStringLiteral("Probe URL"), m_probe));
    m_probeError = new QLabel(KelvraBundleWords::standard("Only HTTP and HTTPS URLs are allowed"));
    m_probeError->setObjectName(childName("probeURL.error"));
    m_probeError->setTextFormat(Qt::PlainText);
    m_probeError->setStyleSheet(QStringLiteral("color: %1;").arg(KelvraColors::error().name()));
    probeLayout->addWidget(m_probeError);
    column->addWidget(headerSection(QStringLiteral("Conditions"), QList<QWidget*> { ssids, domains, servers, probe }));
    column->addWidget(sectionFooter(KelvraBundleWords::standard("All specified conditions must match for the rule to apply. Leave empty to match any network."),
        childName("conditions.footer")));

    // Connection rules
    m_connectionSection = new QWidget;
    m_connectionSection->setObjectName(childName("connectionRules"));
    auto* connectionLayout = new QVBoxLayout(m_connectionSection);
    connectionLayout->setContentsMargins(0, 0, 0, 0);
    auto* add = new QToolButton;
    add->setObjectName(childName("connectionRules.add"));
    add->setAutoRaise(true);
    add->setIcon(KelvraIcons::icon(QStringLiteral("plus.circle.fill")));
    add->setToolTip(KelvraBundleWords::standard("Add"));
    // The new rule starts out only as an argument to the sheet; it joins the list when that sheet
    // is saved, so cancelling leaves no empty rule behind.
    connect(add, &QToolButton::clicked, this, [this] { editConnectionRule(EvaluateConnectionRule(), true); });
    // The rows have a layout of their own so that they can be cleared and rebuilt while the
    // heading and the add button stay.
    auto* rows = new QWidget;
    m_connectionRows = new QVBoxLayout(rows);
    m_connectionRows->setContentsMargins(0, 0, 0, 0);
    m_connectionRows->setSpacing(4);
    connectionLayout->addWidget(trailingRow(QStringLiteral("Connection Rules"), add));
    connectionLayout->addWidget(headerSection(QString(), rows));
    connectionLayout->addWidget(sectionFooter(KelvraBundleWords::standard("When action is 'Evaluate Connection', these rules decide whether to connect by the network's DNS search domains: Linux does not show the destination host of each connection."),
        childName("connectionRules.footer")));
    column->addWidget(m_connectionSection);
    column->addStretch(1);

    // The confirm button has to exist before showProbeState() sets its state.
    m_confirm = layOut(m_isNew ? QStringLiteral("New Rule") : QStringLiteral("Edit Rule"),
        m_isNew ? QStringLiteral("Create") : QStringLiteral("Save"), "confirm");
    // The first display goes through the same methods as later edits, so a rule opened with an
    // unacceptable probe URL starts with the error shown and the button disabled.
    showActionFooter();
    showProbeState();
    showConnectionRules();
}

OnDemandRuleEditView* OnDemandRuleEditView::present(QWidget* parent, OnDemandRule rule, std::function<void(OnDemandRule)> onSave, bool isNew)
{
    return presentInSheet(new OnDemandRuleEditView(std::move(rule), std::move(onSave), isNew), PlatformSheetSize::standard(), parent);
}

bool OnDemandRuleEditView::isProbeURLValid() const { return OnDemandInputChecks::isProbeURLValid(m_rule.probeURL); }

void OnDemandRuleEditView::showActionFooter()
{
    // The framework's own explanation, shown as it is.
    m_actionFooter->setText(OnDemandRuleActions::actionDescription(m_rule.action));
}

void OnDemandRuleEditView::showProbeState()
{
    const bool valid = isProbeURLValid();
    m_probeError->setVisible(!valid);
    m_confirm->setEnabled(valid);
}

void OnDemandRuleEditView::showConnectionRules()
{
    // Hidden, not dropped: the connection rules stay in the copy and are saved with it.
    m_connectionSection->setVisible(m_rule.action == OnDemandRuleAction::evaluateConnection);
    // Rows are rebuilt even while the section is hidden, so they're already current when the
    // action brings it back.
    clearRows(m_connectionRows);
    if (m_rule.connectionRules.isEmpty()) {
        QLabel* empty = localizedLabel(QStringLiteral("No connection rules. Add rules to specify which domains trigger VPN connection."));
        empty->setObjectName(childName("connectionRules.empty"));
        empty->setWordWrap(true);
        FormTextStyle::makeSecondary(empty);
        m_connectionRows->addWidget(empty);
        return;
    }
    for (int i = 0; i < m_rule.connectionRules.size(); ++i) {
        m_connectionRows->addWidget(connectionRuleRow(i));
    }
}

QWidget* OnDemandRuleEditView::connectionRuleRow(int index)
{
    // This reference is good only while the row is being built, because moving or removing rules
    // changes the list. The handlers below therefore capture the id or the index, not the rule.
    const EvaluateConnectionRule& rule = m_rule.connectionRules[index];
    // The row shows at most the first three domains: a.com, b.com, c.com and d.com give "a.com,
    // b.com, c.com".
    const QString domains = rule.matchDomains.mid(0, 3).join(QStringLiteral(", "));
    const QUuid id = rule.id;
    OnDemandRuleRow* row = new OnDemandRuleRow(EvaluateConnectionRuleActions::name(rule.action), domains,
        childName("connectionRules.row") + QStringLiteral(".%1").arg(index));
    connect(row, &OnDemandRuleRow::clicked, this, [this, id] {
        // The rule is looked up by id at the time of the click, so the sheet opens with its
        // current values; if the id is gone, nothing opens.
        for (const EvaluateConnectionRule& candidate : m_rule.connectionRules) {
            if (candidate.id == id) {
                editConnectionRule(candidate, false);
                return;
            }
        }
    });
    connect(row, &OnDemandRuleRow::moveRequested, this, [this, index](int offset) {
        // The target is checked against both ends of the list: index 0 with offset -1 gives -1 and
        // is ignored, while index 2 with offset -1 moves the rule to 1.
        const int to = index + offset;
        if (to >= 0 && to < m_rule.connectionRules.size()) {
            m_rule.connectionRules.move(index, to);
            // The handlers hold the positions from when their rows were made, so after a move the
            // rows must be rebuilt or the next click would act on the wrong rule.
            showConnectionRules();
        }
    });
    connect(row, &OnDemandRuleRow::deleteRequested, this, [this, index] {
        // removeAt() needs an index inside the list, so a request from a row whose position no
        // longer exists does nothing.
        if (index < m_rule.connectionRules.size()) {
            m_rule.connectionRules.removeAt(index);
            showConnectionRules();
        }
    });
    // With three rules, the first row gets (false, true), the middle one (true, true) and the last
    // (true, false); a single rule can't move at all.
    row->setMoveEnabled(index > 0, index + 1 < m_rule.connectionRules.size());
    return row;
}

void OnDemandRuleEditView::editConnectionRule(const EvaluateConnectionRule& rule, bool isNew)
{
    // The callback belongs to the other sheet and could outlive this editor. The QPointer turns
    // null when the editor is destroyed, and the saved rule is then dropped.
    QPointer<OnDemandRuleEditView> self(this);
    EvaluateConnectionRuleEditView::present(this, rule, [self, isNew](EvaluateConnectionRule saved) {
        if (!self) {
            return;
        }
        QList<EvaluateConnectionRule>& rules = self->m_rule.connectionRules;
        if (isNew) {
            rules.append(saved);
        } else {
            // The rule is found again by id because its position may have changed since the sheet
            // was opened. This relies on the sheet handing back the id it was given.
            const auto found = std::find_if(rules.begin(), rules.end(), [&](const EvaluateConnectionRule& r) { return r.id == saved.id; });
            if (found == rules.end()) {
                // A rule that has left the list in the meantime is not added back.
                return;
            }
            *found = saved;
        }
        self->showConnectionRules();
    });
}

} // namespace kelvra
