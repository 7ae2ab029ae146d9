/*
 * Builds an icon and title row once, in the constructor; a stretch after the title keeps both at
 * the leading side. The icon is coloured from the palette and rendered for the pixel ratio in
 * force at that moment.
 */
#include "ApplicationLibrary/dashboard/DashboardCardHeader.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelvra {

namespace {
constexpr int kIconSize = 16;
constexpr int kHeadlineSize = 13;
} // namespace

DashboardCardHeader::DashboardCardHeader(const QString& icon, const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* image = new QLabel;
    image->setObjectName(QStringLiteral("dashboard.card.icon"));
    image->setPixmap(KelvraIcons::tintedPixmap(icon, palette().color(QPalette::Text), QSize(kIconSize, kIconSize), devicePixelRatioF()));
    m_title = new QLabel(DashboardWords::standard(title));
    m_title->setObjectName(QStringLiteral("dashboard.card.title"));
    // Plain text keeps a title with markup characters from being read as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(headlineFont(font()));
    row->addWidget(image, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

// Keeps the family and other traits of `base` but replaces its size, so headlines are 13 pixels
// high whatever the caller's font.
QFont DashboardCardHeader::headlineFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(kHeadlineSize);
    font.setBold(true);
    return font;
}

} // namespace kelvra
