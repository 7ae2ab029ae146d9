/*
 * Keeps one row widget per rule id and brings the set in line with the draft. A draft change runs
 * refresh(), which creates, updates, drops and reorders rows and then applies the search. A search
 * change touches visibility alone, and a change of the working state touches the rows' inputs
 * alone. Rows send the user's choices straight to the draft and do not change the list themselves.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterRuleList.h"

#include "ApplicationLibrary/catalog/KelvraRoutingStore.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterEditorViewModel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterPanel.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleRow.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QVBoxLayout>

namespace kelvra {

KelvraAppFilterRuleList::KelvraAppFilterRuleList(KelvraAppFilterEditorViewModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_heading(KelvraAppFilterPanel::label(KelvraTypography::sectionTitle(), KelvraColors::textPrimary(),
          QStringLiteral("kelvra.macAppFilter.rules.title")))
    , m_empty(KelvraAppFilterPanel::label(KelvraTypography::body(), KelvraColors::textSecondary(),
          QStringLiteral("kelvra.macAppFilter.rules.empty")))
{
    setObjectName(QStringLiteral("kelvra.macAppFilter.rules"));
    QVBoxLayout* layout = KelvraAppFilterPanel::plainColumn(this, 6);
    auto* rows = new QWidget;
    m_list = KelvraAppFilterPanel::plainColumn(rows, 0);
    layout->addWidget(m_heading);
    layout->addWidget(m_empty);
    layout->addWidget(rows);

    const auto refreshNow = [this] { refresh(); };
    connect(&m_model.rules(), &KelvraAppFilterDraft::draftChanged, this, refreshNow);
    // refresh() sets the editable state on newly made rows only, so the rows already there are
    // brought up to date first.
    connect(&m_model, &KelvraAppFilterEditorViewModel::environmentChanged, this, [this] {
        refreshEditable();
        refresh();
    });
    connect(&m_model, &KelvraAppFilterEditorViewModel::searchChanged, this, [this] { refreshVisibility(); });
    connect(&m_model.work(), &KelvraAppFilterWork::workingChanged, this, [this] { refreshEditable(); });
    retranslate();
}

void KelvraAppFilterRuleList::retranslate()
{
    m_heading->setText(KelvraAppFilterWords::localized(KelvraAppFilterWords::configuredRules));
    m_empty->setText(KelvraAppFilterWords::localized(KelvraAppFilterWords::noRules));
    refresh();
}

void KelvraAppFilterRuleList::refresh()
{
    const QList<KelvraAppFilterRule>& rules = m_model.draft().rules;
    const KelvraRoutingMode mode = m_model.environment().routing.policy().mode;
    const bool editable = m_model.canEditRules();
    KelvraAppFilterDraft* draft = &m_model.rules();
    QList<QUuid> order;
    for (const KelvraAppFilterRule& rule : rules) {
        KelvraAppFilterRuleRow* row = m_rows.value(rule.id);
        if (!row) {
            // Made without a parent; addWidget() below puts it under the rows container, which
            // then owns it. A new id makes the order differ from m_order, so a new row cannot miss
            // that step.
            row = new KelvraAppFilterRuleRow;
            connect(row, &KelvraAppFilterRuleRow::actionChosen, draft, &KelvraAppFilterDraft::setRuleAction);
            connect(row, &KelvraAppFilterRuleRow::deleteRequested, draft, &KelvraAppFilterDraft::requestDelete);
            // Rows already shown follow the working state and the file's readability in
            // refreshEditable(); a draft change moves neither.
            row->setEditable(editable);
            m_rows.insert(rule.id, row);
        }
        row->setRule(rule, mode);
        order.append(rule.id);
    }
    // erase() returns the entry after the removed one, so the iterator is advanced by hand only
    // when the row stays.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!order.contains(it.key())) {
            delete it.value();
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    // The layout is rebuilt only when the sequence of ids changed. Going from A, B, C to B, A, C
    // takes all three out and appends them in the new order. removeWidget() leaves the widgets
    // alive and under their parent, and does nothing for a row not yet in the layout.
    if (order != m_order) {
        for (const QUuid& id : order) {
            m_list->removeWidget(m_rows.value(id));
        }
        for (const QUuid& id : order) {
            m_list->addWidget(m_rows.value(id));
        }
        m_order = order;
    }
    // Depends on the draft and not on the search, so a search that matches nothing leaves the list
    // blank without claiming that there are no rules.
    KelvraAppFilterPanel::setShown(m_empty, rules.isEmpty());
    // Comes after the rows are updated, because a changed rule may match the search differently
    // and new rows have not been filtered yet.
    refreshVisibility();
}

void KelvraAppFilterRuleList::refreshVisibility()
{
    const QString search = m_model.search();
    // Matching uses the rule each row holds, so setRule() must have run first. std::as_const keeps
    // the loop from detaching the hash.
    for (KelvraAppFilterRuleRow* row : std::as_const(m_rows)) {
        KelvraAppFilterPanel::setShown(row, KelvraAppFilterDraft::ruleMatches(row->rule(), search));
    }
}

void KelvraAppFilterRuleList::refreshEditable()
{
    const bool editable = m_model.canEditRules();
    for (KelvraAppFilterRuleRow* row : std::as_const(m_rows)) {
        row->setEditable(editable);
    }
}

} // namespace kelvra
