#pragma once
// Sends bytes with an optional file name as an animated QR stream: the bytes are packed with
// their file header, deflated and cut into slices off the main thread, and the frame
// generator then draws fresh fountain-coded frames for as long as the view is shown. The
// frame rate (1–60) only changes the display timer; a new slice size (100–1500) starts a
// new stream. Hiding the view stops the generator.

#include "ApplicationLibrary/qr/QRSImageGenerator.h"

#include <QByteArray>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QSlider;
class QPushButton;
class QTimer;

namespace kelvra {

class QRSFrameView;


// The frames a generation of the given payload length and slice size is planned for: k + 5
// for up to 19 slices, 1.3 · k from 20 on, 1 for an empty payload.
qint64 expectedFrameCount(qint64 length, qint64 sliceSize);

// The page that explains the stream format (setting KELVRA_QRS_INFO_URL).
QUrl qrsInfoPageURL();

class QRSDisplayView : public QWidget {
    Q_OBJECT

public:
    static constexpr int placeholderSide = 280;
    static constexpr int defaultFps = 10;
    static constexpr int defaultSliceSize = 500;
    static inline const QString contentType = QStringLiteral("application/octet-stream");

    QRSDisplayView(QByteArray data, std::optional<QString> filename, QWidget* parent = nullptr);
    ~QRSDisplayView() override;

    int fps() const { return m_fps; }
    int sliceSize() const { return m_sliceSize; }
    void setFps(int fps);
    void setSliceSize(int sliceSize);
    // The generator of the current generation; null before the first showing.
    QRSImageGenerator* generator() const { return m_generator; }
    // The frame shown now; null while the placeholder shows.
    QImage currentImage() const;
    // The display timer's period.
    int framePeriodMs() const;
    // Bumped by every regeneration.
    quint64 generation() const { return m_generation; }

    // Throws away the current generation and starts a new one.
    void regenerate();
    // One tick of the display timer: the generator's next frame, when it is ready.
    void advanceFrame();

Q_SIGNALS:
    void frameShown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void stopGeneration();
    void retranslate();
    void refreshValues();

    QByteArray m_data;
    std::optional<QString> m_filename;
    int m_fps = defaultFps;
    int m_sliceSize = defaultSliceSize;
    quint64 m_generation = 0;
    QPointer<QRSImageGenerator> m_generator;

    QTimer* m_timer;
    QRSFrameView* m_frame = nullptr;
    QLabel* m_fpsTitle = nullptr;
    QLabel* m_fpsValue = nullptr;
    QSlider* m_fpsSlider = nullptr;
    QLabel* m_sliceTitle = nullptr;
    QLabel* m_sliceValue = nullptr;
    QSlider* m_sliceSlider = nullptr;
    QPushButton* m_info = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace kelvra
