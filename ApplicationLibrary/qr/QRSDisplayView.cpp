/*
 * Runs the animated stream's display: one timer asks the generator for its next frame and hands
 * the result to the frame view, which shows a spinner while the image is null. Showing the view
 * starts a generator and the timer, and hiding it stops both. Sliders and setters meet in setFps
 * and setSliceSize, which keep the value, slider and label in step. Only a changed slice size
 * needs a new generator.
 */
#include "ApplicationLibrary/qr/QRSDisplayView.h"

#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/qr/QRSImageGenerator.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelvra {

// The current frame, square and as large as the space allows, drawn without smoothing so
// that modules stay sharp; a spinning ring of the placeholder's size until there is one.
class QRSFrameView : public QWidget {
public:
    explicit QRSFrameView(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("kelvra.qrs.frame"));
        setMinimumSize(QRSDisplayView::placeholderSide, QRSDisplayView::placeholderSide);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

    void display(QImage image)
    {
        m_image = std::move(image);
        // Counts null images too, so each timer tick without a frame turns the spinner one step.
        ++m_spin;
        update();
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (m_image.isNull()) {
            paintSpinner(painter);
            return;
        }
        const qreal side = std::min(width(), height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), m_image);
    }

private:
    void paintSpinner(QPainter& painter)
    {
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal side = QRSDisplayView::placeholderSide;
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        // Insets of 40 % on each side leave a ring of 56 within the 280 box.
        const QRectF ring = box.adjusted(side * 0.4, side * 0.4, -side * 0.4, -side * 0.4);
        QColor track = palette().color(QPalette::WindowText);
        track.setAlphaF(0.2);
        painter.setPen(QPen(track, 4));
        painter.drawEllipse(ring);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, and negative ones run clockwise. Each
        // step moves the quarter arc by 30 degrees, so 12 ticks make a full turn, 1.2 seconds at
        // 10 frames per second.
        painter.drawArc(ring, -(m_spin * 30 % 360) * 16, 90 * 16);
    }

    QImage m_image;
    int m_spin = 0;
};

qint64 expectedFrameCount(qint64 length, qint64 sliceSize)
{
    if (sliceSize <= 0) {
        return 1;
    }
    // Rounds up, as a partly filled last slice still counts: 1200 bytes at 500 make k = 3.
    const qint64 k = (length + sliceSize - 1) / sliceSize;
    if (k == 0) {
        return 1;
    }
    // k = 3 gives max(3, 8) = 8. Both terms are 24 at k = 19; at k = 20 the factor takes over with
    // 26 against 25.
    return std::max(qint64(std::floor(1.3 * double(k))), k + 5);
}

QUrl qrsInfoPageURL()
{
    // An unset variable and an empty one both fall back to the built-in page.
    const QString configured = qEnvironmentVariable("KELVRA_QRS_INFO_URL");
    return QUrl(configured.isEmpty() ? QStringLiteral("https://kelvra.app/qrs") : configured);
}

namespace {

QSlider* slider(const QString& name, int minimum, int maximum)
{
    auto* control = new QSlider(Qt::Horizontal);
    control->setObjectName(name);
    control->setRange(minimum, maximum);
    control->setSingleStep(1);
    control->setPageStep(1);
    return control;
}

QLabel* plain(const QString& name = {})
{
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The slice-size slider moves in steps of 100 bytes.
constexpr int sliceStep = 100;

} // namespace

QRSDisplayView::QRSDisplayView(QByteArray data, std::optional<QString> filename, QWidget* parent)
    : QWidget(parent)
    , m_data(std::move(data))
    , m_filename(std::move(filename))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("kelvra.qrs"));
    m_frame = new QRSFrameView;
    m_fpsTitle = plain();
    m_fpsValue = plain(QStringLiteral("kelvra.qrs.fpsValue"));
    m_fpsSlider = slider(QStringLiteral("kelvra.qrs.fps"), 1, 60);
    m_sliceTitle = plain();
    m_sliceValue = plain(QStringLiteral("kelvra.qrs.sliceSizeValue"));
    // The slider counts steps, not bytes: it runs from 1 to 15, and 5 stands for 500 bytes. Code
    // that reads or sets it must convert with sliceStep.
    m_sliceSlider = slider(QStringLiteral("kelvra.qrs.sliceSize"), 100 / sliceStep, 1500 / sliceStep);
    for (QLabel* value : { m_fpsValue, m_sliceValue }) {
        QPalette secondary = value->palette();
        secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
        value->setPalette(secondary);
    }
    // Set before the signals are connected, so the starting values do not call the setters.
    m_fpsSlider->setValue(m_fps);
    m_sliceSlider->setValue(m_sliceSize / sliceStep);

    m_info = new QPushButton(KelvraIcons::icon(QStringLiteral("info.circle")), QString());
    m_info->setObjectName(QStringLiteral("kelvra.qrs.info"));
    m_close = new QPushButton(KelvraIcons::icon(QStringLiteral("xmark")), QString());
    m_close->setObjectName(QStringLiteral("kelvra.qrs.close"));
    m_close->setDefault(true);

    auto* controls = new QVBoxLayout;
    controls->setSpacing(8);
    auto* fpsRow = new QHBoxLayout;
    fpsRow->addWidget(m_fpsTitle);
    fpsRow->addStretch(1);
    fpsRow->addWidget(m_fpsValue);
    controls->addLayout(fpsRow);
    controls->addWidget(m_fpsSlider);
    auto* sliceRow = new QHBoxLayout;
    sliceRow->addWidget(m_sliceTitle);
    sliceRow->addStretch(1);
    sliceRow->addWidget(m_sliceValue);
    controls->addLayout(sliceRow);
    controls->addWidget(m_sliceSlider);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(m_info, 1);
    buttons->addWidget(m_close, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->setContentsMargins(16, 16, 16, 16);
    // Only the frame has a stretch factor, so extra height goes to it and not to the controls.
    layout->addWidget(m_frame, 1);
    layout->addLayout(controls);
    layout->addLayout(buttons);

    connect(m_timer, &QTimer::timeout, this, &QRSDisplayView::advanceFrame);
    connect(m_fpsSlider, &QSlider::valueChanged, this, &QRSDisplayView::setFps);
    connect(m_sliceSlider, &QSlider::valueChanged, this, [this](int steps) { setSliceSize(steps * sliceStep); });
    connect(m_info, &QPushButton::clicked, this, [] {
        const QUrl page = qrsInfoPageURL();
        // Only a web page: the setting must never open a local file or start a program.
        if (page.scheme() == QLatin1String("https") || page.scheme() == QLatin1String("http")) {
            QDesktopServices::openUrl(page);
        }
    });
    connect(m_close, &QPushButton::clicked, this, [this] {
        // When this view is itself the window, the button does nothing.
        if (QWidget* sheet = window(); sheet != this) {
            sheet->close();
        }
    });
    // Sets the period only; showEvent starts the timer.
    m_timer->setInterval(framePeriodMs());
    retranslate();
    refreshValues();
}

QRSDisplayView::~QRSDisplayView() { stopGeneration(); }

QImage QRSDisplayView::currentImage() const { return m_frame->image(); }

// Whole milliseconds, rounded down: 60 frames per second give 16 ms. The clamp in setFps keeps the
// divisor at 1 or more.
int QRSDisplayView::framePeriodMs() const { return 1000 / m_fps; }

void QRSDisplayView::setFps(int fps)
{
    fps = std::clamp(fps, 1, 60);
    // Also ends the round trip through the slider: setValue below emits valueChanged, which calls
    // back here with the value already stored. m_fps must therefore be assigned before the slider
    // is moved.
    if (fps == m_fps) {
        return;
    }
    m_fps = fps;
    m_fpsSlider->setValue(fps);
    m_timer->setInterval(framePeriodMs());
    refreshValues();
}

void QRSDisplayView::setSliceSize(int sliceSize)
{
    // Rounds down to a whole step before clamping: 549 becomes 500, and 99 becomes 0 and then 100.
    // The result always matches a slider position.
    sliceSize = std::clamp(sliceSize / sliceStep * sliceStep, 100, 1500);
    if (sliceSize == m_sliceSize) {
        return;
    }
    m_sliceSize = sliceSize;
    m_sliceSlider->setValue(sliceSize / sliceStep);
    refreshValues();
    // A hidden view only remembers the size; the next showEvent starts a stream with it.
    if (isVisible()) {
        regenerate();
    }
}

void QRSDisplayView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing begins a new stream instead of resuming the one that hiding stopped.
    regenerate();
    m_timer->start();
}

void QRSDisplayView::hideEvent(QHideEvent* event)
{
    m_timer->stop();
    stopGeneration();
    QWidget::hideEvent(event);
}

void QRSDisplayView::stopGeneration()
{
    // Hiding and destroying the view raise the number as well, so it can grow without a new
    // generator being made.
    ++m_generation;
    if (m_generator) {
        m_generator->stop();
    }
}

void QRSDisplayView::regenerate()
{
    stopGeneration();
    if (m_generator) {
        // The old generator lives until the event loop deletes it, but m_generator is replaced
        // right away, so later ticks reach only the new one.
        m_generator->deleteLater();
    }
    m_generator = new QRSImageGenerator(this);
    // Clears the old stream's last frame, which brings the spinner back until the new generator
    // has an image.
    m_frame->display(QImage());
    m_generator->startStream(m_data, m_filename, contentType, m_sliceSize);
}

void QRSDisplayView::advanceFrame()
{
    if (!m_generator) {
        return;
    }
    m_generator->advanceFrame();
    const QImage image = m_generator->currentImage();
    // Passed on even when null, since this call is what keeps the spinner turning.
    m_frame->display(image);
    // frameShown reports real frames only, not spinner steps.
    if (!image.isNull()) {
        Q_EMIT frameShown();
    }
}

void QRSDisplayView::refreshValues()
{
    m_fpsValue->setText(QString::number(m_fps));
    m_sliceValue->setText(QString::number(m_sliceSize));
}

void QRSDisplayView::retranslate()
{
    m_fpsTitle->setText(KelvraBundleWords::standard("FPS"));
    m_sliceTitle->setText(KelvraBundleWords::standard("Slice Size"));
    // Button titles are fixed words, but a translation could hold "&".
    m_info->setText(KelvraBundleWords::standard("What is QRS").replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_close->setText(KelvraBundleWords::standard("Close").replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void QRSDisplayView::changeEvent(QEvent* event)
{
    // The titles are set as plain strings, so they must be fetched again when the language
    // changes. The numbers beside the sliders stay as they are.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace kelvra
