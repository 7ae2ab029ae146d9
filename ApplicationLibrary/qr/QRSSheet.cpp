/*
 * Wraps one profile's bytes in a widget whose only content is the animated display, and opens that
 * widget inside a PlatformSheet.
 */
#include "ApplicationLibrary/qr/QRSSheet.h"

#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/qr/QRSDisplayView.h"

#include <QVBoxLayout>

namespace kelvra {

QRSSheet::QRSSheet(const QString& profileName, const QByteArray& profileData, QWidget* parent)
    : QWidget(parent)
    , m_display(new QRSDisplayView(profileData, profileName + QStringLiteral(".bpf")))
{
    setObjectName(QStringLiteral("kelvra.qrsSheet"));
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The display was made without a parent; adding it to the layout makes this widget its owner.
    layout->addWidget(m_display);
}

PlatformSheet* QRSSheet::present(QWidget* parent, const QString& profileName, const QByteArray& profileData)
{
    auto* sheet = new PlatformSheet(new QRSSheet(profileName, profileData), { minimumWidth, minimumHeight }, parent);
    // Closing deletes the sheet, so the returned pointer must not be used after that.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace kelvra
