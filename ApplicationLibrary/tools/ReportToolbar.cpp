/*
 * Creates a report page's toolbar and fills it with buttons and menus. The row begins with a
 * stretch that pushes the buttons to the trailing end, and clear relies on that stretch staying at
 * index 0. A page can therefore clear the row and add its buttons again in the order they should
 * appear.
 */
#include "ApplicationLibrary/tools/ReportToolbar.h"

#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace kelvra::ReportToolbar {
namespace {

// Menus show "&" as a mnemonic marker; a word never means one.
QString menuText(const QString& english)
{
    // A word such as "A & B" becomes "A && B", which Qt draws as "A & B".
    return KelvraBundleWords::standard(english).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

QWidget* make(QWidget* parent)
{
    auto* toolbar = new QWidget(parent);
    toolbar->setObjectName(QStringLiteral("kelvra.report.toolbar"));
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(6);
    layout->addStretch(1);
    toolbar->setMinimumHeight(36);
    return toolbar;
}

void clear(QWidget* toolbar)
{
    // The cast is unchecked, so the toolbar must come from make.
    auto* layout = static_cast<QHBoxLayout*>(toolbar->layout());
    // Taking index 1 moves the rest down: with three buttons the count runs 4, 3, 2, 1 and the
    // stretch remains.
    while (layout->count() > 1) {
        QLayoutItem* item = layout->takeAt(1);
        // A layout item does not own its widget, so both are deleted. Button pointers obtained
        // earlier dangle after this.
        delete item->widget();
        delete item;
    }
}

QToolButton* button(QWidget* toolbar, const QString& english, const QString& symbol, bool destructive)
{
    auto* button = new QToolButton(toolbar);
    button->setText(menuText(english));
    button->setIcon(destructive ? KelvraIcons::tinted(symbol, KelvraColors::error()) : KelvraIcons::icon(symbol));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    if (destructive) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, KelvraColors::error());
        button->setPalette(palette);
    }
    toolbar->layout()->addWidget(button);
    return button;
}

QToolButton* othersMenu(QWidget* toolbar)
{
    QToolButton* others = button(toolbar, QStringLiteral("Others"), QStringLiteral("line.3.horizontal.circle"));
    others->setObjectName(QStringLiteral("kelvra.report.others"));
    // setMenu takes no ownership; the parent makes the menu go with the button.
    others->setMenu(new QMenu(others));
    others->setPopupMode(QToolButton::InstantPopup);
    return others;
}

QAction* addItem(QMenu* menu, const QString& english, const QString& symbol, bool destructive)
{
    return menu->addAction(destructive ? KelvraIcons::tinted(symbol, KelvraColors::error()) : KelvraIcons::icon(symbol), menuText(english));
}

} // namespace kelvra::ReportToolbar
