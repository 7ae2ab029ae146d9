/*
 * Lays out one candidate as an icon, two lines of text and a button whose menu has one item per
 * rule action. The constructor adds the items without text and stores the action in each, then
 * ends with retranslate(), which fills in the texts and can be called again when the language
 * changes. Picking an item only emits chosen() with the row's own copy of the candidate; adding
 * the rule is left to the receiver.
 */
#include "ApplicationLibrary/routing/KelvraAppFilterCandidateRow.h"

#include "ApplicationLibrary/catalog/KelvraAppFilterCatalog.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/routing/KelvraAppFilterIcon.h"
#include "ApplicationLibrary/routing/KelvraAppFilterRuleText.h"
#include "ApplicationLibrary/routing/KelvraAppFilterWords.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// Action titles are fixed texts, but a translation may hold "&".
QString menuText(const QString& text)
{
    // Qt reads a single "&" in button and menu texts as the mark of a shortcut letter and does not
    // show it, so it is doubled: "A & B" becomes "A && B" and appears as "A & B". The copy is
    // needed because replace() changes the string in place.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

KelvraAppFilterCandidateRow::KelvraAppFilterCandidateRow(const KelvraAppFilterCandidate& candidate, QWidget* parent)
    : QWidget(parent)
    , m_candidate(candidate)
    , m_button(new QToolButton)
    , m_menu(new QMenu(this))
{
    const QString identifier = QStringLiteral("kelvra.macAppFilter.candidate.") + candidate.id();
    setObjectName(identifier);

    auto* icon = new KelvraAppFilterIcon(iconSide);
    // The lambda holds its own copy of the candidate, so the icon's source does not depend on the
    // constructor's argument.
    icon->setSource([candidate] { return KelvraAppFilterCatalog::candidateIcon(candidate); });
    auto* name = new KelvraTextLabel(candidate.displayName, KelvraTypography::bodyLarge(), KelvraColors::textPrimary());
    // Only an application with a desktop-file id shows that id. A program, or an application
    // without one, shows its path, so the optional is never read while empty.
    const bool named = candidate.kind == KelvraAppFilterRule::Kind::application && candidate.bundleIdentifier;
    auto* detail = new KelvraTextLabel(KelvraAppFilterRuleText::isolated(named ? *candidate.bundleIdentifier : candidate.path),
        KelvraTypography::small(), KelvraColors::textTertiary());

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(name);
    texts->addWidget(detail);

    m_menu->setObjectName(identifier + QStringLiteral(".actions"));
    for (KelvraAppFilterAction action : allAppFilterActions) {
        QAction* item = m_menu->addAction(QString());
        // retranslate() reads the action back from this number, so the texts do not depend on the
        // order of the items.
        item->setData(int(action));
        connect(item, &QAction::triggered, this, [this, action] { Q_EMIT chosen(m_candidate, action); });
    }
    m_button->setObjectName(identifier + QStringLiteral(".menu"));
    m_button->setFixedWidth(menuWidth);
    m_button->setFont(KelvraTypography::body());
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setMenu(m_menu);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalInset, 0, verticalInset);
    row->setSpacing(spacing);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    retranslate();
}

void KelvraAppFilterCandidateRow::setEditable(bool editable) { m_button->setEnabled(editable); }

void KelvraAppFilterCandidateRow::retranslate()
{
    using Words = KelvraAppFilterWords;
    m_button->setText(menuText(Words::localized(Words::notSet)));
    m_button->setAccessibleName(Words::format(Words::ruleFor, { m_candidate.displayName }));
    for (QAction* item : m_menu->actions()) {
        item->setText(menuText(KelvraAppFilterRuleText::actionTitle(KelvraAppFilterAction(item->data().toInt()))));
    }
}

} // namespace kelvra
