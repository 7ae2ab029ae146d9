/*
 * Stacks two text labels and keeps no copy of their texts: the getters and setters go straight to
 * the labels, so a change made through labelText() or valueText() shows up in the properties too.
 */
#include "ApplicationLibrary/foundation/KelvraInfoCard.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"

#include <QVBoxLayout>

namespace kelvra {

KelvraInfoCard::KelvraInfoCard(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
    , m_label(new KelvraTextLabel(label, KelvraTypography::caption(), KelvraColors::textTertiary()))
    , m_value(new KelvraTextLabel(value, KelvraTypography::rowTitle(), KelvraColors::textPrimary()))
{
    m_label->setWrapping(true);
    m_value->setWrapping(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 12, 4, 12);
    layout->setSpacing(4);
    // The labels were created without a parent; adding them to the card's layout makes the card
    // their owner.
    layout->addWidget(m_label);
    layout->addWidget(m_value);
    // The card takes spare width, while its height starts from the wrapped texts.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString KelvraInfoCard::label() const { return m_label->text(); }
void KelvraInfoCard::setLabel(const QString& label) { m_label->setText(label); }
QString KelvraInfoCard::value() const { return m_value->text(); }
void KelvraInfoCard::setValue(const QString& value) { m_value->setText(value); }

} // namespace kelvra
