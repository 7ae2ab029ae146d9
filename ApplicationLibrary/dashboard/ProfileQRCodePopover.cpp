/*
 * Builds a popup frame around the QR code view and places it next to its anchor, within the
 * screen's available area.
 */
#include "ApplicationLibrary/dashboard/ProfileQRCodePopover.h"

#include "ApplicationLibrary/qr/QRCodeContentView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvra {

ProfileQRCodePopover::ProfileQRCodePopover(const QString& profileName, const std::optional<QString>& remoteURL, QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("dashboard.profile.qrPopover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (remoteURL) {
        m_content = new QRCodeContentView(profileName, *remoteURL);
        m_content->setFixedSize(side + 40, side + 40);
        layout->addWidget(m_content);
    } else {
        setFixedSize(40, 40);
    }
}

void ProfileQRCodePopover::popUp(QWidget* anchor)
{
    // The size must be settled before the placement below, which reads width() and height() while
    // the frame is still hidden.
    adjustSize();
    QPoint topLeft = anchor->mapToGlobal(QPoint(anchor->width() / 2 - width() / 2, anchor->height() + 4));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one when the popover is
        // wider than the area; std::clamp is undefined for such a range.
        topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
        if (topLeft.y() + height() > area.bottom()) {
            // No room below: above the button instead.
            topLeft.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height() - 4);
        }
    }
    move(topLeft);
    show();
}

void ProfileQRCodePopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
    // Hiding alone does not trigger WA_DeleteOnClose, so close() has to follow. The deletion is
    // deferred, so receivers of closed() still find a live object.
    close();
}

} // namespace kelvra
