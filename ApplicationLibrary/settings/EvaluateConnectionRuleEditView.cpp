/*
 * Builds the form for one evaluate-connection rule and keeps its widgets in step with the working
 * copy m_rule. The constructor lays out the sections once; after that, edits to the action and the
 * two lists go into m_rule first and then through showRule(), which redraws the entry rows, the
 * visibility and the Save button from it. The probe field is the exception: typing there only
 * stores the text and rechecks Save. Since showRule() touches nearly all the member widgets, it
 * can run only after the whole form, including the Save button, exists.
 */
#include "ApplicationLibrary/settings/EvaluateConnectionRuleEditView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/OnDemandInputChecks.h"
#include "ApplicationLibrary/settings/SettingsRows.h"
#include "ApplicationLibrary/settings/StringListSection.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// A section body whose rows can be replaced: entry rows above the add row.
QWidget* listBody(QVBoxLayout*& entries, QWidget* addRow, QWidget* below = nullptr)
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    // Entries get a layout of their own so that clearRows() can empty it on each redraw without
    // touching the add row or the widget below it. The caller receives it through the reference
    // parameter.
    entries = new QVBoxLayout;
    entries->setSpacing(4);
    layout->addLayout(entries);
    layout->addWidget(addRow);
    if (below) {
        layout->addWidget(below);
    }
    return body;
}

} // namespace

EvaluateConnectionRuleEditView::EvaluateConnectionRuleEditView(EvaluateConnectionRule rule, std::function<void(EvaluateConnectionRule)> onSave,
                                                               QWidget* parent)
    : RuleEditor(QStringLiteral("kelvra.settings.connectionRule"), std::move(rule), std::move(onSave), parent)
{
    // The parameter `rule` has been moved into the base by now, so everything below reads m_rule
    // instead.
    QVBoxLayout* column = this->column();

    m_action = actionPicker<EvaluateConnectionRuleAction>(EvaluateConnectionRuleActions::allCases(), &EvaluateConnectionRuleActions::name,
        m_rule.action, [this](EvaluateConnectionRuleAction action) {
            m_rule.action = action;
            showRule();
        });
    column->addWidget(headerSection(QStringLiteral("Action"), trailingRow(QStringLiteral("Action"), m_action)));
    m_actionFooter = sectionFooter({}, childName("action.footer"));
    column->addWidget(m_actionFooter);

    m_domainRow = new StringListAddRow(KelvraBundleWords::standard("Add domain (e.g., example.com)"), [this] { addDomain(); }, childName("domains.addRow"));
    column->addWidget(headerSection(QStringLiteral("Match Domains"), listBody(m_domains, m_domainRow)));
    column->addWidget(sectionFooter(KelvraBundleWords::standard("Domains that trigger this rule. The rule matches if a DNS search domain of the network is one of these domains or a name under one."),
        childName("domains.footer")));

    m_serverRow = new StringListAddRow(KelvraBundleWords::standard("Add DNS server IP"), [this] { addDNSServer(); }, childName("dnsServers.addRow"));
    // The error label sits inside the DNS section, below the add row, so it disappears together
    // with the section when the action hides it.
    m_serverError = new QLabel;
    m_serverError->setObjectName(childName("dnsServers.error"));
    m_serverError->setTextFormat(Qt::PlainText);
    m_serverError->setStyleSheet(QStringLiteral("color: %1;").arg(KelvraColors::error().name()));
    m_serverError->setVisible(false);
    m_dnsSection = headerSection(QStringLiteral("DNS Servers"), listBody(m_servers, m_serverRow, m_serverError));
    m_dnsSection->setObjectName(childName("dnsServers"));
    column->addWidget(m_dnsSection);
    QLabel* dnsFooter = sectionFooter(KelvraBundleWords::standard("DNS servers used to look up the matching search domain. If the lookup fails, VPN is started."),
        childName("dnsServers.footer"));
    column->addWidget(dnsFooter);

    // Typing doesn't call showRule(), as no row depends on the URL; only the Save button has to
    // follow. The callback uses m_save, which is assigned at the end of the constructor, so it
    // must not run before then.
    m_probe = probeField(m_rule.probeURL, [this](const QString& text) {
        m_rule.probeURL = text;
        m_save->setEnabled(canSave());
    });
    m_probeSection = headerSection(QStringLiteral("Probe URL"), trailingRow(QStringLiteral("Probe URL"), m_probe));
    m_probeSection->setObjectName(childName("probe"));
    column->addWidget(m_probeSection);
    QLabel* probeFooter = sectionFooter(KelvraBundleWords::standard("If set, a request is sent to this URL. If it doesn't return HTTP 200, VPN is started."),
        childName("probe.footer"));
    column->addWidget(probeFooter);
    column->addStretch(1);
    // The two footers come and go with their sections.
    m_dnsSection->setProperty("footer", QVariant::fromValue<QObject*>(dnsFooter));
    m_probeSection->setProperty("footer", QVariant::fromValue<QObject*>(probeFooter));

    // The button must exist before showRule(), which ends by enabling or disabling it.
    m_save = layOut(QStringLiteral("Connection Rule"), QStringLiteral("Save"), "save");
    showRule();
}

EvaluateConnectionRuleEditView* EvaluateConnectionRuleEditView::present(QWidget* parent, EvaluateConnectionRule rule,
                                                                        std::function<void(EvaluateConnectionRule)> onSave)
{
    return presentInSheet(new EvaluateConnectionRuleEditView(std::move(rule), std::move(onSave)), PlatformSheetSize::compact(), parent);
}

bool EvaluateConnectionRuleEditView::canSave() const
{
    // An empty probe URL passes the check, so one domain and no probe is enough to save, while a
    // URL without any domain is not.
    return !m_rule.matchDomains.isEmpty() && OnDemandInputChecks::isProbeURLValid(m_rule.probeURL);
}

void EvaluateConnectionRuleEditView::addDomain()
{
    // When added() returns no list, the rule keeps the domains it has. The field is cleared in
    // both cases, unlike a refused DNS server, whose text stays.
    if (const auto domains = StringListEditing::added(m_rule.matchDomains, m_domainRow->field()->text())) {
        m_rule.matchDomains = *domains;
    }
    m_domainRow->field()->clear();
    showRule();
}

void EvaluateConnectionRuleEditView::addDNSServer()
{
    const QString text = m_serverRow->field()->text().trimmed();
    if (text.isEmpty()) {
        m_serverRow->field()->clear();
        return;
    }
    if (!OnDemandInputChecks::isValidIPAddress(text)) {
        // The text stays for the user to correct.
        m_serverError->setText(KelvraBundleWords::standard("Invalid IP address"));
        m_serverError->setVisible(true);
        return;
    }
    // Reached only with a valid address, so an error from an earlier attempt is taken down here,
    // even if added() then leaves the list as it was.
    m_serverError->clear();
    m_serverError->setVisible(false);
    if (const auto servers = StringListEditing::added(m_rule.dnsServers, text)) {
        m_rule.dnsServers = *servers;
    }
    m_serverRow->field()->clear();
    showRule();
}

void EvaluateConnectionRuleEditView::showRule()
{
    // The first entry of allCases() is taken as the "connect if needed" action. Putting another
    // action first in that list would swap the footer texts and show the DNS and probe sections
    // for the wrong action.
    const bool connectIfNeeded = m_rule.action == EvaluateConnectionRuleActions::allCases().first();
    m_actionFooter->setText(connectIfNeeded ? KelvraBundleWords::standard("Connect VPN if the destination is not directly accessible.")
                                            : KelvraBundleWords::standard("Never connect VPN for matching domains."));
    clearRows(m_domains);
    // All rows are rebuilt, so their object names count up from 0 without gaps: after removing the
    // first of two domains, the row that ended in ".1" comes back ending in ".0".
    for (int i = 0; i < m_rule.matchDomains.size(); ++i) {
        // The handler captures its own copy of the text, since it runs long after this loop and
        // replaces the list that the text came from. Removal goes by value, not by position.
        const QString domain = m_rule.matchDomains[i];
        m_domains->addWidget(stringListEntryRow(domain,
            [this, domain] {
                m_rule.matchDomains = StringListEditing::removed(m_rule.matchDomains, domain);
                showRule();
            },
            childName("domains.entry") + QStringLiteral(".%1").arg(i)));
    }
    clearRows(m_servers);
    for (int i = 0; i < m_rule.dnsServers.size(); ++i) {
        const QString server = m_rule.dnsServers[i];
        m_servers->addWidget(stringListEntryRow(server,
            [this, server] {
                m_rule.dnsServers = StringListEditing::removed(m_rule.dnsServers, server);
                showRule();
            },
            childName("dnsServers.entry") + QStringLiteral(".%1").arg(i)));
    }
    // Hidden, not dropped: the values stay in the copy and come back with the action.
    for (FormSection* section : { m_dnsSection, m_probeSection }) {
        section->setVisible(connectIfNeeded);
        // The footer was stored as a QObject pointer in the section's property, so it's cast back
        // to a widget here; a section without that property gives null and is skipped.
        if (auto* footer = qobject_cast<QWidget*>(section->property("footer").value<QObject*>())) {
            footer->setVisible(connectIfNeeded);
        }
    }
    // Adding or removing a domain can change the answer, so the button is refreshed at the end of
    // each redraw.
    m_save->setEnabled(canSave());
}

} // namespace kelvra
