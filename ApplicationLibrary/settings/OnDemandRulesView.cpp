/*
 * Shows the model through a stack of two kinds of page: the busy indicator at index 0 and a form
 * that is rebuilt whole after each change. The picker, the rows and the editor sheets only start
 * coroutines on the model; the model answers with changed(), and buildForm reads the new mode and
 * rules from it. The view therefore keeps no rule data of its own, and a row's captured index
 * holds just until the next rebuild.
 */
#include "ApplicationLibrary/settings/OnDemandRulesView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/OnDemandRuleEditView.h"
#include "ApplicationLibrary/settings/OnDemandRuleRow.h"
#include "ApplicationLibrary/settings/OnDemandRulesViewModel.h"
#include "ApplicationLibrary/settings/SettingsRows.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

const QString kOnDemandRulesViewName = QStringLiteral("kelvra.settings.onDemand");

// For example, "mode" becomes "kelvra.settings.onDemand.mode".
QString onDemandRulesViewChild(const char* child) { return kOnDemandRulesViewName + QLatin1Char('.') + QString::fromLatin1(child); }

} // namespace

OnDemandRulesView::OnDemandRulesView(TunnelControl& tunnel, QWidget* parent) : OnDemandRulesView(new OnDemandRulesViewModel(tunnel), parent) {}

OnDemandRulesView::OnDemandRulesView(OnDemandRulesViewModel* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // From here on the model is destroyed with the page. Handlers that may run later, such as
    // those of an editor sheet, hold it through a QPointer for this reason.
    m_model->setParent(this);
    setObjectName(kOnDemandRulesViewName);
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("On Demand Rules")));
    m_stack = new QStackedLayout(this);
    auto* waiting = new QWidget;
    auto* waitingLayout = new QVBoxLayout(waiting);
    waitingLayout->addWidget(busyIndicator(onDemandRulesViewChild("progress")), 0, Qt::AlignCenter);
    // Must be the first page added, since showState selects the indicator by index 0.
    m_stack->addWidget(waiting);
    connect(m_model, &BaseViewModel::isLoadingChanged, this, &OnDemandRulesView::showState);
    // loadSettings emits changed() while the loading state is still on; that one is skipped here,
    // and the form is built when loading ends. A change outside a load rebuilds the form directly.
    connect(m_model, &OnDemandRulesViewModel::changed, this, [this] {
        if (!m_model->isLoading()) {
            buildForm();
        }
    });
    AlertPresenter::attach(this, static_cast<BaseViewModel*>(m_model));
    showState();
    // The first load; a reset reloads through the model itself.
    [[maybe_unused]] auto task = m_model->loadSettings();
}

void OnDemandRulesView::showState()
{
    if (m_model->isLoading()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    buildForm();
}

// Can run inside a signal of the form it replaces: choosing a mode calls saveMode, which emits
// changed() before it first suspends. The old picker is then still on the call stack, so the old
// form must not be destroyed before that signal has returned.
void OnDemandRulesView::buildForm()
{
    // Kept for the new form, which would otherwise start at the top after each edit. It stays 0 on
    // the first build.
    int scrolled = 0;
    if (m_form) {
        scrolled = m_form->verticalScrollBar()->value();
        retireForm(m_form);
    }
    m_form = groupedForm();
    m_form->setObjectName(onDemandRulesViewChild("form"));
    QPointer<OnDemandRulesViewModel> model(m_model);

    auto* picker = new QComboBox;
    picker->setObjectName(onDemandRulesViewChild("mode"));
    const QList<OnDemandRulesViewModel::Mode> modes = OnDemandRulesViewModel::allModes();
    for (OnDemandRulesViewModel::Mode mode : modes) {
        // The mode travels as item data, so neither the lookup below nor the handler depends on
        // the order of allModes().
        picker->addItem(KelvraBundleWords::standard(OnDemandRulesViewModel::label(mode)), int(mode));
    }
    picker->setCurrentIndex(picker->findData(int(m_model->mode())));
    connect(picker, &QComboBox::activated, picker, [model, picker](int index) {
        if (model && index >= 0) {
            // Dropping the task does not cancel the write: a QCoro coroutine starts at once and
            // runs to its end without its Task object.
            [[maybe_unused]] auto task = model->saveMode(OnDemandRulesViewModel::Mode(picker->itemData(index).toInt()));
        }
    });
    auto* modeSection = new FormSection;
    modeSection->setObjectName(onDemandRulesViewChild("modeSection"));
    modeSection->addRow(trailingRow(QStringLiteral("Mode"), picker));
    m_form->add(modeSection);
    m_form->add(sectionFooter(KelvraBundleWords::standard(OnDemandRulesViewModel::modeDescription(m_model->mode())), onDemandRulesViewChild("mode.footer")));
    if (m_model->networkManagerMissing()) {
        m_form->add(networkManagerNotice());
    }

    // The other modes only hide the rules. saveMode writes the two mode flags and leaves the list
    // alone, so it is back when this mode is chosen again.
    if (m_model->mode() == OnDemandRulesViewModel::Mode::enabled) {
        m_form->add(rulesSection());
        m_form->add(sectionFooter(KelvraBundleWords::standard(
                                      QStringLiteral("Rules are evaluated in order from top to bottom. The first matching rule determines the action.")),
            onDemandRulesViewChild("rules.footer")));
    }
    auto* reset = destructiveSymbolButton(QStringLiteral("Reset"), QStringLiteral("eraser.fill"),
        [model] {
            if (model) {
                [[maybe_unused]] auto task = model->resetRules();
            }
        },
        onDemandRulesViewChild("reset"));
    m_form->add(reset);
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
    m_form->verticalScrollBar()->setValue(scrolled);
}

QWidget* OnDemandRulesView::networkManagerNotice()
{
    return warningNotice(QStringLiteral("On-demand connection needs NetworkManager, which is not running here. Without it, rules cannot see the "
                                        "network: only Always On and rules without conditions take effect."),
        onDemandRulesViewChild("networkManager"));
}

// Each row's handlers capture its index at build time. That index stays right because a change of
// the list emits changed(), which replaces all the rows.
QWidget* OnDemandRulesView::rulesSection()
{
    auto* container = new QWidget;
    container->setObjectName(onDemandRulesViewChild("rules"));
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* add = new QToolButton;
    add->setObjectName(onDemandRulesViewChild("rules.add"));
    add->setAutoRaise(true);
    add->setIcon(KelvraIcons::icon(QStringLiteral("plus.circle.fill")));
    add->setToolTip(KelvraBundleWords::standard(QStringLiteral("Add")));
    connect(add, &QToolButton::clicked, this, &OnDemandRulesView::openNewRule);
    layout->addWidget(trailingRow(QStringLiteral("Rules"), add));
    auto* rows = new FormSection;
    rows->setObjectName(onDemandRulesViewChild("rules.list"));
    const QList<OnDemandRule>& rules = m_model->rules();
    if (rules.isEmpty()) {
        QLabel* empty = localizedLabel(QStringLiteral("Empty rules"));
        empty->setObjectName(onDemandRulesViewChild("rules.empty"));
        FormTextStyle::makeSecondary(empty);
        rows->addRow(empty);
    }
    QPointer<OnDemandRulesViewModel> model(m_model);
    for (int i = 0; i < rules.size(); ++i) {
        // Names and summaries are the rule model's own texts, shown as they are.
        auto* row = new OnDemandRuleRow(OnDemandRuleActions::name(rules[i].action), OnDemandRulesViewModel::ruleSummary(rules[i]),
            onDemandRulesViewChild("rules.row") + QStringLiteral(".%1").arg(i));
        // The ends of the list cannot move outward: of three rules, row 0 gets (false, true), row
        // 1 (true, true) and row 2 (true, false). A single rule gets neither.
        row->setMoveEnabled(i > 0, i + 1 < rules.size());
        connect(row, &OnDemandRuleRow::clicked, this, [this, i] { openRule(i); });
        connect(row, &OnDemandRuleRow::moveRequested, this, [model, i](int offset) {
            if (model) {
                // Moving row 2 up arrives as offset -1 and calls moveRule(2, 1).
                [[maybe_unused]] auto task = model->moveRule(i, i + offset);
            }
        });
        connect(row, &OnDemandRuleRow::deleteRequested, this, [model, i] {
            if (model) {
                [[maybe_unused]] auto task = model->deleteRule(i);
            }
        });
        rows->addRow(row);
    }
    layout->addWidget(rows);
    return container;
}

// The editor starts from a default rule, and the model hears of it only through the callback, so a
// dismissed sheet leaves no empty rule behind.
void OnDemandRulesView::openNewRule()
{
    QPointer<OnDemandRulesViewModel> model(m_model);
    OnDemandRuleEditView::present(this, OnDemandRule(), [model](OnDemandRule rule) {
        if (model) {
            [[maybe_unused]] auto task = model->addRule(std::move(rule));
        }
    }, true);
}

void OnDemandRulesView::openRule(int index)
{
    // The method is public, so an index can come from elsewhere than a current row; one outside
    // the list opens nothing.
    if (index < 0 || index >= m_model->rules().size()) {
        return;
    }
    QPointer<OnDemandRulesViewModel> model(m_model);
    OnDemandRuleEditView::present(this, m_model->rules()[index], [model](OnDemandRule rule) {
        if (model) {
            // The rule goes back by its id and not by `index`, so it reaches the right entry even
            // if the list was reordered while the sheet was open.
            [[maybe_unused]] auto task = model->replaceRule(std::move(rule));
        }
    }, false);
}

} // namespace kelvra
