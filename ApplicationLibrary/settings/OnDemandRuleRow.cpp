/*
 * Lays out a title, an optional caption and a chevron inside a button, and turns the choices of a
 * context menu into signals. The row edits no list itself: a plain click arrives as the inherited
 * clicked(), a menu choice as moveRequested or deleteRequested, and the owner has to connect them.
 * setMoveEnabled only stores two flags that makeMenu reads, so they must be set before the menu is
 * built.
 */
#include "ApplicationLibrary/settings/OnDemandRuleRow.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {

OnDemandRuleRow::OnDemandRuleRow(const QString& title, const QString& caption, const QString& name, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button has no text() of its own, so assistive tools get title and caption joined:
    // "Connect" with "DNS Server" is read as "Connect, DNS Server".
    setAccessibleName(caption.isEmpty() ? title : title + QStringLiteral(", ") + caption);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(name + QStringLiteral(".title"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont medium = titleLabel->font();
    medium.setWeight(QFont::Medium);
    titleLabel->setFont(medium);
    texts->addWidget(titleLabel);
    if (!caption.isEmpty()) {
        auto* captionLabel = new QLabel(caption);
        captionLabel->setObjectName(name + QStringLiteral(".caption"));
        captionLabel->setTextFormat(Qt::PlainText);
        captionLabel->setWordWrap(true);
        QFont small = captionLabel->font();
        small.setPixelSize(FormTextStyle::captionSize + 1);
        captionLabel->setFont(small);
        FormTextStyle::makeSecondary(captionLabel);
        texts->addWidget(captionLabel);
    }
    // This makes the nested labels children of the row, so it must come before the findChildren
    // loop below. The stretch of 1 gives the texts the spare width and pushes the chevron to the
    // far edge.
    layout->addLayout(texts, 1);
    auto* chevron = new QLabel;
    chevron->setPixmap(KelvraIcons::icon(layoutDirection() == Qt::RightToLeft ? QStringLiteral("chevron.left") : QStringLiteral("chevron.right"))
                           .pixmap(12, 12));
    layout->addWidget(chevron);
    for (QLabel* label : findChildren<QLabel*>()) {
        // Clicks anywhere on the row reach the button.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void OnDemandRuleRow::setMoveEnabled(bool up, bool down)
{
    m_up = up;
    m_down = down;
}

QMenu* OnDemandRuleRow::makeMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(objectName() + QStringLiteral(".menu"));
    QAction* up = menu->addAction(KelvraBundleWords::standard(QStringLiteral("Move Up")), this, [this] { Q_EMIT moveRequested(-1); });
    up->setObjectName(objectName() + QStringLiteral(".moveUp"));
    up->setEnabled(m_up);
    QAction* down = menu->addAction(KelvraBundleWords::standard(QStringLiteral("Move Down")), this, [this] { Q_EMIT moveRequested(1); });
    down->setObjectName(objectName() + QStringLiteral(".moveDown"));
    down->setEnabled(m_down);
    menu->addSeparator();
    QAction* remove = menu->addAction(KelvraIcons::icon(QStringLiteral("trash")), KelvraBundleWords::standard(QStringLiteral("Delete")), this,
        [this] { Q_EMIT deleteRequested(); });
    remove->setObjectName(objectName() + QStringLiteral(".delete"));
    return menu;
}

QSize OnDemandRuleRow::sizeHint() const { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }

// QAbstractButton leaves painting to its subclasses; here the child labels draw the content.
// Shading with 6% of the text colour darkens a light theme and lightens a dark one.
void OnDemandRuleRow::paintEvent(QPaintEvent*)
{
    if (isDown()) {
        QPainter painter(this);
        QColor shade = palette().color(QPalette::Text);
        shade.setAlphaF(0.06F);
        painter.fillRect(rect(), shade);
    }
}

void OnDemandRuleRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu();
    // popup() returns at once, so the menu has to outlive this call. Without deletion on close,
    // each opening would leave another menu on the row until the row is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace kelvra
