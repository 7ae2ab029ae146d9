/*
 * Builds a fixed title above a scrolling column of language rows and reports taps through a signal
 * and a callback. Row i belongs to entry i of KelvraLanguage::allCases(), and both the scrolling
 * and the recolouring rely on that match. A tap leaves m_selected unchanged; only setSelected
 * moves the highlight. Each time the sheet is shown, it scrolls to the selected row once the event
 * loop comes round again.
 */
#include "ApplicationLibrary/foundation/KelvraLanguageBottomSheet.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvra {

namespace {

// One row of the picker: the native name centred across the row.
class KelvraLanguageOptionButton : public KelvraTextButton {
public:
    KelvraLanguageOptionButton(const QString& label, bool selected, std::function<void()> action)
        : KelvraTextButton(lookFor(selected), label, true, std::move(action))
    {
    }

    // Used for new rows and by setSelected, so both give the same look. Only the colour depends on
    // the selection; font and height stay equal, so rows do not shift when it changes.
    static Look lookFor(bool selected)
    {
        return {KelvraTypography::rowTitleLarge(), selected ? KelvraColors::accent() : KelvraColors::textPrimary(),
                KelvraLanguageBottomSheet::rowHeight};
    }
};

} // namespace

KelvraLanguageBottomSheet::KelvraLanguageBottomSheet(const KelvraStrings& strings, KelvraLanguage selected,
                                                     std::function<void(KelvraLanguage)> onSelect, QWidget* parent)
    : QWidget(parent)
    , m_title(new KelvraTextLabel(strings.languagePickerTitle, KelvraTypography::dialogTitle(), KelvraColors::textPrimary()))
    , m_selected(selected)
    , m_onSelect(std::move(onSelect))
{
    KelvraAppBackground::attach(this);
    setFont(KelvraTypography::bodyLarge());
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setWrapping(true);
    m_title->setContentsMargins(0, 8, 0, 24);

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (KelvraLanguage language : KelvraLanguage::allCases()) {
        // `language` is captured by value because the loop variable changes with each row.
        auto* row = new KelvraLanguageOptionButton(language.nativeName(), language == selected, [this, language] {
            // The presenter closes the sheet on a tap; the callback runs from a copy so that
            // it outlives the sheet it may delete.
            const std::function<void(KelvraLanguage)> onSelect = m_onSelect;
            // Directly connected listeners of the signal run before the callback; an empty
            // callback is skipped.
            Q_EMIT languageTapped(language);
            if (onSelect) {
                onSelect(language);
            }
        });
        row->setObjectName(QStringLiteral("kelvra.language.") + language.rawValue());
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Spare height goes below the last row, so a short list stays at the top.
    rows->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 0, 24, 32);
    layout->setSpacing(0);
    layout->addWidget(m_title);
    m_scroll = new KelvraScrollArea(list);
    // The stretch gives the list the height left under the title, so the title stays in place
    // while the rows scroll.
    layout->addWidget(m_scroll, 1);
}

void KelvraLanguageBottomSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once the rows have their places: on the next turn of the event loop.
    QPointer<KelvraLanguageBottomSheet> self(this);
    // The QPointer turns null if the sheet is destroyed before the queued call has its turn.
    QMetaObject::invokeMethod(this, [self] {
        if (self) {
            self->revealSelected();
        }
    }, Qt::QueuedConnection);
}

void KelvraLanguageBottomSheet::revealSelected()
{
    const auto& languages = KelvraLanguage::allCases();
    const auto selected = std::find(languages.begin(), languages.end(), m_selected);
    // A selection that is not in the table leaves the scroll position alone.
    if (selected != languages.end()) {
        // The distance from the start of the table is the row's index. The margin of one row
        // height keeps a neighbour in view: with rows exactly 56 high, row 10 spans 560 to 616 and
        // the range asked for is 504 to 672.
        m_scroll->ensureWidgetVisible(m_rows.at(int(selected - languages.begin())), 0, rowHeight);
    }
}

// Only the title is translated; the rows show native names, which do not depend on the interface
// language.
void KelvraLanguageBottomSheet::setStrings(const KelvraStrings& strings)
{
    m_title->setText(strings.languagePickerTitle);
}

// Recolours the rows without scrolling and without emitting languageTapped.
void KelvraLanguageBottomSheet::setSelected(KelvraLanguage selected)
{
    if (selected == m_selected) {
        return;
    }
    m_selected = selected;
    for (int i = 0; i < m_rows.size(); ++i) {
        // The cast holds because only the constructor fills m_rows, and it adds nothing but
        // KelvraLanguageOptionButton.
        auto* row = static_cast<KelvraLanguageOptionButton*>(m_rows.at(i));
        row->setLook(KelvraLanguageOptionButton::lookFor(KelvraLanguage::allCases()[i] == selected));
    }
}

} // namespace kelvra
