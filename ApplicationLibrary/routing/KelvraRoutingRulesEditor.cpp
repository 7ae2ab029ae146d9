/*
 * Shows a view model's rule form and its list of draft rules, and turns input into calls on that
 * model. Pickers, typing and focus write into the model's form, while the save, cancel and row
 * buttons call the model itself. In the other direction refresh() copies the model's state into
 * the widgets; the constructor connects to no model signal, so refresh() has to be called after
 * the model changes. It compares before it writes and keeps its own picker changes quiet, so
 * showing a state does not report it back as input.
 */
#include "ApplicationLibrary/routing/KelvraRoutingRulesEditor.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterViewModel.h"
#include "ApplicationLibrary/routing/KelvraRoutingPlainButton.h"
#include "ApplicationLibrary/routing/KelvraRoutingRuleRow.h"
#include "ApplicationLibrary/routing/KelvraRoutingWords.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Pickers and the text field in the product's colours on the dark screen.
void paintField(QWidget* field)
{
    // Starting from the field's own palette keeps the roles that are not set below.
    QPalette palette = field->palette();
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase }) {
        palette.setColor(role, KelvraColors::surface());
    }
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        palette.setColor(role, KelvraColors::textPrimary());
        // setColor without a group writes all groups, so the disabled colour has to come after it.
        palette.setColor(QPalette::Disabled, role, KelvraColors::textTertiary());
    }
    palette.setColor(QPalette::PlaceholderText, KelvraColors::textTertiary());
    palette.setColor(QPalette::Highlight, KelvraColors::accent());
    palette.setColor(QPalette::HighlightedText, KelvraColors::background());
    palette.setColor(QPalette::Light, KelvraColors::surfaceRaised());
    palette.setColor(QPalette::Mid, KelvraColors::surfaceRaised());
    palette.setColor(QPalette::Dark, KelvraColors::background());
    field->setPalette(palette);
    field->setFont(KelvraTypography::bodyLarge());
    field->setMinimumHeight(KelvraRoutingRulesEditor::fieldHeight);
    // A picker's list is a window of its own, which takes no palette from the picker.
    if (auto* picker = qobject_cast<QComboBox*>(field)) {
        picker->view()->setPalette(palette);
        picker->view()->window()->setPalette(palette);
        picker->view()->setFont(KelvraTypography::bodyLarge());
    }
}

// A picker's caption on the leading side, the picker after it.
QHBoxLayout* pickerRow(KelvraTextLabel* title, QComboBox* picker)
{
    // The row has no parent yet; the layout it is added to takes it over. The stretch of 1 gives
    // the picker the width the caption leaves.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(KelvraRoutingRulesEditor::fieldPadding);
    row->addWidget(title);
    row->addWidget(picker, 1);
    return row;
}

// The text starts empty and is filled in by refreshTexts.
KelvraTextLabel* note(const KelvraTextStyle& style)
{
    auto* label = new KelvraTextLabel(QString(), style, KelvraColors::textSecondary());
    label->setWrapping(true);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

// Shows the model's choice without reporting it back as the user's.
void select(QComboBox* picker, int data)
{
    // A value without an item gives -1, which leaves the picker with nothing selected.
    const int index = picker->findData(data);
    if (picker->currentIndex() != index) {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(index);
    }
}

} // namespace

// The model is kept by reference and must outlive the editor. Members are initialised in the order
// the class declares them, so m_rows has to be declared before m_rowsLayout, which is installed on
// it.
KelvraRoutingRulesEditor::KelvraRoutingRulesEditor(KelvraAppFilterViewModel& model, const QString& cancelTitle, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_kindTitle(new KelvraTextLabel(QString(), KelvraTypography::bodyLarge(), KelvraColors::textPrimary()))
    , m_kind(new QComboBox)
    , m_value(new QLineEdit)
    , m_actionTitle(new KelvraTextLabel(QString(), KelvraTypography::bodyLarge(), KelvraColors::textPrimary()))
    , m_action(new QComboBox)
    , m_save(new KelvraRoutingPlainButton(QString(), [this] { m_model.saveRule(); }))
    , m_cancel(new KelvraRoutingPlainButton(cancelTitle, [this] { m_model.cancelEditing(); }))
    , m_order(note(KelvraTypography::body()))
    , m_empty(note(KelvraTypography::bodyLarge()))
    , m_rows(new QWidget)
    , m_rowsLayout(new QVBoxLayout(m_rows))
{
    setObjectName(QStringLiteral("kelvra.routing.rules.editor"));
    m_kind->setObjectName(QStringLiteral("kelvra.routing.rule.kind"));
    m_value->setObjectName(QStringLiteral("kelvra.routing.rule.value"));
    m_action->setObjectName(QStringLiteral("kelvra.routing.rule.action"));
    m_save->setObjectName(QStringLiteral("kelvra.routing.rule.save"));
    m_cancel->setObjectName(QStringLiteral("kelvra.routing.rule.cancel"));
    m_order->setObjectName(QStringLiteral("kelvra.routing.rules.order"));
    m_empty->setObjectName(QStringLiteral("kelvra.routing.rules.empty"));
    m_rows->setObjectName(QStringLiteral("kelvra.routing.rules"));

    // Items carry the enum value as data and an empty caption. Later code finds them by that
    // value, so the order of the list can change freely.
    for (const KelvraRoutingRule::Kind kind : allRoutingRuleKinds) {
        m_kind->addItem(QString(), int(kind));
    }
    for (const KelvraRoutingAction action : allRoutingActions) {
        m_action->addItem(QString(), int(action));
    }
    for (QWidget* field : { static_cast<QWidget*>(m_kind), static_cast<QWidget*>(m_value), static_cast<QWidget*>(m_action) }) {
        paintField(field);
    }
    m_value->setClearButtonEnabled(false);
    // QLineEdit has no signal for gaining focus, so eventFilter watches for it.
    m_value->installEventFilter(this);

    // Connected after the items exist: the first addItem moves the index from -1 to 0, and a
    // handler already in place would overwrite the form's kind with the first one listed.
    connect(m_kind, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            m_model.form().setKind(KelvraRoutingRule::Kind(m_kind->itemData(index).toInt()));
        }
    });
    connect(m_action, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) {
            m_model.form().setAction(KelvraRoutingAction(m_action->itemData(index).toInt()));
        }
    });
    // textEdited fires for the user's typing but not for setText, so refresh() can fill the field
    // without writing to the form.
    connect(m_value, &QLineEdit::textEdited, this, [this](const QString& text) { m_model.form().setValue(text); });
    // Return only ends the typing; adding a rule is the button's job.
    connect(m_value, &QLineEdit::returnPressed, this, [this] { m_model.form().setRuleFieldFocused(false); });

    auto* field = new QVBoxLayout;
    field->setContentsMargins(0, fieldPadding, 0, fieldPadding);
    field->addWidget(m_value);

    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    // Rows bring their own vertical padding of 14, which leaves 28 between the contents of two
    // neighbours.
    m_rowsLayout->setSpacing(0);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    column->addLayout(pickerRow(m_kindTitle, m_kind));
    column->addLayout(field);
    column->addLayout(pickerRow(m_actionTitle, m_action));
    column->addWidget(m_save, 0, Qt::AlignLeading);
    column->addWidget(m_cancel, 0, Qt::AlignLeading);
    column->addWidget(m_order);
    column->addWidget(m_empty);
    column->addWidget(m_rows);
    // The captions were created empty, so this first pass fills them and builds the initial rows.
    refresh();
}

void KelvraRoutingRulesEditor::refresh()
{
    refreshTexts();
    select(m_kind, int(m_model.form().kind()));
    select(m_action, int(m_model.form().action()));
    // setText moves the cursor to the end. While the user types in the middle of the text the form
    // already holds the same string, and skipping the call leaves the cursor in place.
    if (m_value->text() != m_model.form().value()) {
        m_value->setText(m_model.form().value());
    }
    // Focus is only ever given up here, not taken. After Return the form's flag is false while the
    // field still has the focus, and this step drops it; the FocusOut that follows writes false
    // again, which the form ignores.
    if (!m_model.form().ruleFieldFocused() && m_value->hasFocus()) {
        m_value->clearFocus();
    }
    m_cancel->setVisible(m_model.form().editingID().has_value());
    m_empty->setVisible(m_model.draft().rules.isEmpty());
    // An unchanged list keeps its row widgets, so typing in the form does not recreate them.
    if (m_shownRules != m_model.draft().rules) {
        rebuildRows();
    }
}

void KelvraRoutingRulesEditor::refreshTexts()
{
    using W = KelvraRoutingWords;
    m_kindTitle->setText(W::localized(W::ruleType));
    m_kind->setItemText(m_kind->findData(int(KelvraRoutingRule::Kind::domain)), W::localized(W::domain));
    m_kind->setItemText(m_kind->findData(int(KelvraRoutingRule::Kind::domainSuffix)), W::localized(W::domainSuffix));
    m_kind->setItemText(m_kind->findData(int(KelvraRoutingRule::Kind::ipCIDR)), W::standard(W::ipCIDR));
    m_kind->setAccessibleName(W::localized(W::ruleType));
    m_actionTitle->setText(W::localized(W::action));
    for (const KelvraRoutingAction action : allRoutingActions) {
        m_action->setItemText(m_action->findData(int(action)),
            action == KelvraRoutingAction::vpn ? W::standard(W::vpn) : KelvraRoutingRuleRow::actionTitle(action));
    }
    m_action->setAccessibleName(W::localized(W::action));
    m_value->setPlaceholderText(W::standard(W::destinationPlaceholder));
    m_value->setAccessibleName(W::localized(W::ruleDestination));
    // The caption follows the form's mode, so the texts are refreshed along with the state and not
    // just once.
    m_save->setTitle(W::localized(m_model.form().editingID() ? W::saveRule : W::addRule));
    m_order->setText(W::localized(W::evaluationOrder));
    m_empty->setText(W::localized(W::noRules));
}

void KelvraRoutingRulesEditor::rebuildRows()
{
    // A row may be the sender of the click that changed the rules, so it goes later.
    for (KelvraRoutingRuleRow* row : m_rows->findChildren<KelvraRoutingRuleRow*>(Qt::FindDirectChildrenOnly)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        // Detaching at once means that, until the deferred deletion runs, a search under m_rows
        // finds the new row for a rule id and not the old one.
        row->setParent(nullptr);
        row->deleteLater();
    }
    const QList<KelvraRoutingRule>& rules = m_model.draft().rules;
    for (qsizetype index = 0; index < rules.size(); ++index) {
        const KelvraRoutingRule& rule = rules[index];
        // The lambdas copy the rule although the local name is a reference, so a callback stays
        // valid when the model changes its list during the click.
        KelvraRoutingRuleRow::Actions actions {
            .edit = [this, rule] { m_model.startEditing(rule); },
            .moveUp = [this, rule] { m_model.moveRule(rule, -1); },
            .moveDown = [this, rule] { m_model.moveRule(rule, +1); },
            .remove = [this, rule] { m_model.requestDelete(rule); },
        };
        // Of three rules, index 0 is first and index 2 is last; a single rule is both.
        auto* row = new KelvraRoutingRuleRow(rule, index == 0, index == rules.size() - 1, std::move(actions));
        m_rowsLayout->addWidget(row);
        // A layout shows a new child only from the event loop; the row is there at once.
        row->show();
    }
    // Remembered for the comparison in refresh(), which would otherwise rebuild the rows on each
    // call.
    m_shownRules = rules;
}

// The event is passed on to the base class instead of being consumed; returning true would keep
// the line edit from handling its own focus change.
bool KelvraRoutingRulesEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_value && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_model.form().setRuleFieldFocused(event->type() == QEvent::FocusIn);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kelvra
