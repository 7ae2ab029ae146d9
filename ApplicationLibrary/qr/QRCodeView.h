#pragma once
// One still QR code of a text (UTF-8, level L, 4 modules of quiet zone) in the palette's
// text colour on a transparent background, at least 300 × 300 and as large as its space
// allows, square and centred. Modules stay whole pixels at every size.

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

namespace kelvra {

class QRCodeView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumSide = 300;

    explicit QRCodeView(QString text, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // The code as drawn now (device pixels of the current side); null when the text does
    // not fit into a QR code.
    QImage image() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    mutable QImage m_cache;
    mutable int m_cacheSide = 0;
    mutable QColor m_cacheColor;
};

} // namespace kelvra
