#pragma once
// The still QR code of any text (a URL), between flexible space.

#include <QString>
#include <QWidget>

namespace kelvra {

class QRCodeView;

class URLQRCodeContentView : public QWidget {
    Q_OBJECT

public:
    explicit URLQRCodeContentView(QString url, QWidget* parent = nullptr);

    QRCodeView* codeView() const { return m_code; }

private:
    QRCodeView* m_code;
};

} // namespace kelvra
