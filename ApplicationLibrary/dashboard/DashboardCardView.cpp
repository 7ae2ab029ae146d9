/*
 * Wraps the content in a padded box and hands that box to the card surface. The box is built by a
 * free function because it is needed as an argument of the base constructor, before the members
 * exist.
 */
#include "ApplicationLibrary/dashboard/DashboardCardView.h"

#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelvra {

namespace {

QWidget* frame(const QString& title, QWidget* content)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 16, 16, 16);
    // Without a title the content is the only item, so no gap is needed.
    column->setSpacing(title.isEmpty() ? 0 : 12);
    if (!title.isEmpty()) {
        auto* label = new QLabel(title);
        label->setObjectName(QStringLiteral("dashboard.card.frameTitle"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(DashboardCardHeader::headlineFont(label->font()));
        column->addWidget(label);
    }
    column->addWidget(content);
    // Maximum makes the size hint the upper limit of the height, so spare room does not stretch
    // the card.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    return box;
}

} // namespace

DashboardCardView::DashboardCardView(const QString& title, bool isHalfWidth, QWidget* content, QWidget* parent)
    : CardStyleModifier(frame(title, content), parent), m_halfWidth(isHalfWidth), m_cardContent(content)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

} // namespace kelvra
