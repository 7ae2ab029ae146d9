/*
 * Builds a new widget without a parent on each call, so the caller takes it over by placing it in
 * a layout or giving it a parent.
 */
#include "ApplicationLibrary/settings/SymbolLabel.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelvra {

QWidget* symbolLabel(const QString& title, const QString& symbol)
{
    auto* label = new QWidget;
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel;
    icon->setObjectName(QString::fromLatin1(FormRowNames::symbol));
    icon->setPixmap(KelvraIcons::icon(symbol).pixmap(16, 16));
    layout->addWidget(icon);
    QLabel* text = localizedLabel(title);
    text->setObjectName(QString::fromLatin1(FormRowNames::title));
    // The stretch factor gives the spare width to the title, not the icon.
    layout->addWidget(text, 1);
    return label;
}

} // namespace kelvra
