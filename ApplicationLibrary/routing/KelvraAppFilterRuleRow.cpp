/*
 * Builds the widgets of a rule's row once and refills them in setRule(), which can be called again
 * for the same or another rule. The row keeps a copy of the rule, and the picker and the delete
 * button report with whichever rule was set last. Surplus note labels are hidden, not deleted, and
 * the icon is looked up again only when the program differs or no icon has been resolved yet.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterRuleRow.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterActionPicker.h"
#include "ApplicationLibrary/routing/KelvraAppFilterIcon.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleText.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvra {

namespace {

constexpr int deleteSide = 32;
constexpr int deleteGlyph = 18;

KelvraTextLabel* wrapped(const KelvraTextStyle& style, const QColor& color)
{
    auto* label = new KelvraTextLabel(QString(), style, color);
    label->setWrapping(true);
    return label;
}

} // namespace

KelvraAppFilterRuleRow::KelvraAppFilterRuleRow(QWidget* parent)
    : QWidget(parent)
    , m_icon(new KelvraAppFilterIcon(iconSide))
    , m_name(wrapped(KelvraTypography::rowTitle(), KelvraColors::textPrimary()))
    , m_detail(wrapped(KelvraTypography::small(), KelvraColors::textTertiary()))
    , m_notes(new QWidget)
    , m_picker(new KelvraAppFilterActionPicker)
    , m_delete(new KelvraHitAreaButton)
{
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(m_name);
    texts->addWidget(m_detail);
    texts->addWidget(m_notes);
    // The notes sit in a widget of their own, so hiding it also removes the gap of 4 that the text
    // column would keep below the detail line.
    auto* notes = new QVBoxLayout(m_notes);
    notes->setContentsMargins(0, 0, 0, 0);
    notes->setSpacing(4);

    m_delete->setMinimumSize(deleteSide, deleteSide);
    m_delete->setFixedSize(deleteSide, deleteSide);
    auto* glyph = new QLabel;
    glyph->setFixedSize(deleteGlyph, deleteGlyph);
    m_delete->setContent(glyph);
    // Has to follow setContent(), since the function fetches the glyph label back from the button.
    refreshDeleteIcon();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalInset, 0, verticalInset);
    row->setSpacing(spacing);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(m_picker, 0, Qt::AlignTop);
    row->addWidget(m_delete, 0, Qt::AlignTop);

    connect(m_picker, &KelvraAppFilterActionPicker::chosen, this,
        [this](KelvraAppFilterAction action) { Q_EMIT actionChosen(m_rule.id, action); });
    m_delete->setAction([this] { Q_EMIT deleteRequested(m_rule); });
}

void KelvraAppFilterRuleRow::setRule(const KelvraAppFilterRule& rule, KelvraRoutingMode routingMode)
{
    using Words = KelvraAppFilterWords;
    // Compared before m_rule is overwritten. Afterwards both sides would be equal and a row given
    // another program would keep the old icon.
    const bool sameProgram = m_rule.identityKey() == rule.identityKey() && m_rule.bundlePath == rule.bundlePath
        && m_rule.resolvedExecutablePaths == rule.resolvedExecutablePaths;
    m_rule = rule;
    const QString identifier = QStringLiteral("kelvra.macAppFilter.rule.") + rule.identityKey();
    setObjectName(identifier);
    m_picker->setObjectName(identifier + QStringLiteral(".action"));
    m_delete->setObjectName(identifier + QStringLiteral(".delete"));
    // A change of the action alone keeps an icon already resolved. One not yet painted just gets a
    // new source, which costs no lookup. The lambda holds its own copy of the rule, so it does not
    // depend on the caller's object when the paint comes.
    if (!sameProgram || !m_icon->isResolved()) {
        m_icon->setSource([rule] { return KelvraAppFilterCatalog::icon(rule); });
    }
    m_name->setText(rule.displayName);
    m_detail->setText(KelvraAppFilterRuleText::detailLine(rule));
    const QStringList notes = KelvraAppFilterRuleText::notes(rule, routingMode);
    // Labels are added but not removed. Going from one note to three appends two labels; going
    // back to one leaves three, of which the last two get an empty text from value() and are
    // hidden.
    while (m_noteLabels.size() < notes.size()) {
        m_noteLabels.append(wrapped(KelvraTypography::small(), KelvraColors::textSecondary()));
        m_notes->layout()->addWidget(m_noteLabels.last());
    }
    for (qsizetype index = 0; index < m_noteLabels.size(); ++index) {
        m_noteLabels[index]->setText(notes.value(index));
        m_noteLabels[index]->setVisible(index < notes.size());
    }
    m_notes->setVisible(!notes.isEmpty());
    m_picker->retranslate();
    m_picker->setAction(rule.action);
    m_picker->setAccessibleName(Words::format(Words::ruleFor, { rule.displayName }));
    m_delete->setAccessibleName(Words::localized(Words::deleteRule));
}

QStringList KelvraAppFilterRuleRow::notes() const
{
    QStringList shown;
    for (const KelvraTextLabel* label : m_noteLabels) {
        // isHidden() is the label's own state, so the answer is right even while the row is
        // filtered out or its window is not shown; isVisible() would then be false for every
        // label.
        if (!label->isHidden()) {
            shown.append(label->text());
        }
    }
    return shown;
}

void KelvraAppFilterRuleRow::setEditable(bool editable)
{
    m_picker->setEnabled(editable);
    m_delete->setEnabled(editable);
    // Disabling the button sends the change event to the button and not to this row, so the glyph
    // is recoloured here.
    refreshDeleteIcon();
}

void KelvraAppFilterRuleRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Covers the row being enabled or disabled as a whole, or through a parent. The button takes
    // over that state without setEditable() being called, and the glyph has to follow.
    if (event->type() == QEvent::EnabledChange) {
        refreshDeleteIcon();
    }
}

void KelvraAppFilterRuleRow::refreshDeleteIcon()
{
    // The cast relies on the constructor having set a QLabel as the button's content; another kind
    // of content would break it.
    auto* glyph = static_cast<QLabel*>(m_delete->content());
    const QColor color = m_delete->isEnabled() ? KelvraColors::error() : KelvraColors::textTertiary();
    glyph->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("trash"), color, QSize(deleteGlyph, deleteGlyph), devicePixelRatioF()));
}

} // namespace kelvra
