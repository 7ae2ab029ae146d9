#pragma once
// One camera the scanner can use: its stable identifier, the name shown in the picker and
// the Qt Multimedia device behind it (null for a camera a test scripts).

#include <QCameraDevice>
#include <QMetaType>
#include <QString>

namespace kelvra {

struct QRScannerCamera {
    QString uniqueID;
    QString localizedName;
    QCameraDevice device;

    bool operator==(const QRScannerCamera& other) const
    {
        return uniqueID == other.uniqueID && localizedName == other.localizedName;
    }
};

} // namespace kelvra

Q_DECLARE_METATYPE(kelvra::QRScannerCamera)
