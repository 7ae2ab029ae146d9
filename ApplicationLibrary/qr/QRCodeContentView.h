#pragma once
// The still QR code of a remote profile's import link (the engine's link of the profile's
// name and remote URL), between flexible space.

#include <QString>
#include <QWidget>

namespace kelvra {

class QRCodeView;

class QRCodeContentView : public QWidget {
    Q_OBJECT

public:
    QRCodeContentView(QString profileName, QString remoteURL, QWidget* parent = nullptr);

    QRCodeView* codeView() const { return m_code; }
    // Lays out `code` centred between flexible space with the standard padding.
    static void place(QWidget* content, QRCodeView* code);

private:
    QRCodeView* m_code;
};

} // namespace kelvra
