#pragma once
// The language picker: its title, then one 56-pixel row per interface language in table
// order, labelled with the native name; the language in effect is drawn in the accent
// colour, and the list opens scrolled to it. A tap on any row, the selected one included,
// reports that language; the sheet neither saves the choice nor closes itself (its presenter
// does both).

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraScrollArea;
class KelvraTextLabel;
class KelvraTextButton;

class KelvraLanguageBottomSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 56;

    KelvraLanguageBottomSheet(const KelvraStrings& strings, KelvraLanguage selected,
                              std::function<void(KelvraLanguage)> onSelect, QWidget* parent = nullptr);

    void setStrings(const KelvraStrings& strings);
    KelvraLanguage selected() const { return m_selected; }
    void setSelected(KelvraLanguage selected);

    // The rows in table order; each row's objectName is "kelvra.language." + raw value.
    const QList<KelvraTextButton*>& rows() const { return m_rows; }
    KelvraTextLabel* title() const { return m_title; }

Q_SIGNALS:
    void languageTapped(kelvra::KelvraLanguage language);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void revealSelected();

    KelvraScrollArea* m_scroll = nullptr;
    KelvraTextLabel* m_title;
    QList<KelvraTextButton*> m_rows;
    KelvraLanguage m_selected;
    std::function<void(KelvraLanguage)> m_onSelect;
};

} // namespace kelvra
