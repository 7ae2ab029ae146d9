#pragma once
// The sheet in which the dashboard shares one engine profile as an animated QR stream: the
// profile's content sent as "<name>.bpf", at least 400 × 520, closed by its Close button.

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace kelvra {

class PlatformSheet;
class QRSDisplayView;

class QRSSheet : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 400;
    static constexpr int minimumHeight = 520;

    QRSSheet(const QString& profileName, const QByteArray& profileData, QWidget* parent = nullptr);

    QRSDisplayView* displayView() const { return m_display; }

    static PlatformSheet* present(QWidget* parent, const QString& profileName, const QByteArray& profileData);

private:
    QRSDisplayView* m_display;
};

} // namespace kelvra
