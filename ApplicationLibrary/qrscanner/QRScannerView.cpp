/*
 * Builds the scanner sheet around one controller and turns each outcome into a delivered result or
 * an alert. The constructor creates the widgets; after that the controller's change signals run
 * the refresh methods, which read the current state back from the controller instead of keeping a
 * copy. The picker sends the user's choice the other way, through switchCamera. The refresh
 * methods and retranslate use the child widgets without checking them, so both build methods must
 * have run before.
 */
#include "ApplicationLibrary/qrscanner/QRScannerView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/qr/CircularProgressView.h"
#include "ApplicationLibrary/qrscanner/QRScannerController.h"
#include "ApplicationLibrary/qrscanner/QRScannerViewController.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvra {

namespace {

// Limits the picture-side picker twice: the box alone and the label and box together, so a long
// label takes its width from the box.
constexpr int pickerMaximumWidth = 250;
constexpr const char* permissionMessage =
    "Please allow camera access in your desktop's privacy settings, or check that you may use the video device, to scan QR codes.";

} // namespace

QRScannerView::QRScannerView(ScanHandler onScan, std::shared_ptr<QRScannerCameras> cameras, QWidget* parent)
    : QWidget(parent)
    , m_controller(new QRScannerController(std::move(cameras), this))
    , m_onScan(std::move(onScan))
    , m_cameraSettings(cameraSettings())
{
    setObjectName(QStringLiteral("kelvra.qrScanner"));
    // Before any child shows: the camera view starts capture in its own show event, which
    // comes first, and a failure there (no camera, access refused) must reach the sheet.
    installResultHandler();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildCameraArea(), 1);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    layout->addWidget(buildControls());

    connect(m_controller, &QRScannerController::qrsModeChanged, this, &QRScannerView::refreshOverlay);
    connect(m_controller, &QRScannerController::framesScannedChanged, this, &QRScannerView::refreshOverlay);
    connect(m_controller, &QRScannerController::streamSliceCountChanged, this, &QRScannerView::refreshOverlay);
    connect(m_controller, &QRScannerController::selectedCameraChanged, this, &QRScannerView::refreshPicker);
    AlertPresenter::attach(this, this);
    retranslate();
    // The signals report later changes only, so what the controller already holds, such as a
    // camera chosen in its constructor, is fetched once here.
    refreshOverlay();
    refreshPicker();
}

// Closing the sheet deletes it, so the returned pointer must not be used after that.
PlatformSheet* QRScannerView::present(QWidget* parent, ScanHandler onScan, std::shared_ptr<QRScannerCameras> cameras)
{
    auto* sheet = new PlatformSheet(new QRScannerView(std::move(onScan), std::move(cameras)), { 500, 400 }, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

QWidget* QRScannerView::buildCameraArea()
{
    auto* area = new QWidget;
    area->setObjectName(QStringLiteral("kelvra.qrScanner.camera"));
    area->setMinimumSize(minimumCameraWidth, minimumCameraHeight);
    auto* stack = new QStackedLayout(area);
    // Both layers have to stay visible. In the default mode only the current one is shown, and a
    // hidden preview would never start capture, since that hangs on its show event.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_overlay = new QWidget;
    m_overlay->setObjectName(QStringLiteral("kelvra.qrScanner.overlay"));
    m_overlay->setAttribute(Qt::WA_StyledBackground);
    // The dots of the object name are escaped because a bare dot in a selector would begin a class
    // name. Selecting by name also keeps the dimming off the ring inside. An alpha of 128 out of
    // 255 lets about half of the picture through.
    m_overlay->setStyleSheet(QStringLiteral("#kelvra\\.qrScanner\\.overlay { background: rgba(0, 0, 0, 128); }"));
    auto* centred = new QVBoxLayout(m_overlay);
    m_ring = new CircularProgressView(0, 0, ringSize, ringLineWidth);
    centred->addWidget(m_ring, 0, Qt::AlignCenter);
    // The first widget added becomes the current one, and the current one is raised above the
    // rest. Adding the preview first would put it over the ring.
    stack->addWidget(m_overlay);
    stack->addWidget(new QRScannerViewController(m_controller));
    return area;
}

QWidget* QRScannerView::buildControls()
{
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    m_picker = new QWidget;
    auto* picker = new QHBoxLayout(m_picker);
    picker->setContentsMargins(0, 0, 0, 0);
    m_pickerLabel = new QLabel;
    m_cameraBox = new QComboBox;
    m_cameraBox->setObjectName(QStringLiteral("kelvra.qrScanner.cameraPicker"));
    m_cameraBox->setMaximumWidth(pickerMaximumWidth);
    // Items follow the order of availableCameras(), so a box index is also an index into that
    // list, as the handler below expects. The uniqueID stored with each item serves the opposite
    // lookup in refreshPicker.
    for (const QRScannerCamera& camera : m_controller->availableCameras()) {
        m_cameraBox->addItem(camera.localizedName, camera.uniqueID);
    }
    m_pickerLabel->setBuddy(m_cameraBox);
    picker->addWidget(m_pickerLabel);
    picker->addWidget(m_cameraBox, 1);
    m_picker->setMaximumWidth(pickerMaximumWidth);
    m_picker->setVisible(m_controller->availableCameras().size() >= 2);
    // activated fires only when the user picks an entry, not on setCurrentIndex, so refreshPicker
    // can move the box without causing another switchCamera.
    connect(m_cameraBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QList<QRScannerCamera>& cameras = m_controller->availableCameras();
        if (index >= 0 && index < cameras.size()) {
            m_controller->switchCamera(cameras.at(index));
        }
    });
    row->addWidget(m_picker);
    row->addStretch(1);
    m_cancel = new QPushButton;
    m_cancel->setObjectName(QStringLiteral("kelvra.qrScanner.cancel"));
    m_cancel->setShortcut(QKeySequence::Cancel);
    connect(m_cancel, &QPushButton::clicked, this, [this] { PlatformSheet::dismiss(this); });
    row->addWidget(m_cancel);
    return controls;
}

// setOnScan replaces the handler that was set, so installing it again at each show still leaves
// one, and an outcome is handled once.
void QRScannerView::showEvent(QShowEvent* event)
{
    installResultHandler();
    QWidget::showEvent(event);
}

void QRScannerView::installResultHandler()
{
    m_controller->setOnScan([this](const QRScannerController::Outcome& outcome) { handleOutcome(outcome); });
}

void QRScannerView::handleOutcome(const std::variant<QRScanResult, QRScanError>& outcome)
{
    if (const auto* result = std::get_if<QRScanResult>(&outcome)) {
        // The sheet closes first; the presenter gets the result once it is gone.
        PlatformSheet::dismiss(this);
        // The closing sheet may delete this view before the timer fires, so the lambda holds
        // copies of the handler and the result and touches no member. The context is qApp for the
        // same reason: with the view as context, its deletion would cancel the delivery.
        QTimer::singleShot(0, qApp, [handler = m_onScan, result = *result] {
            if (handler) {
                handler(result);
            }
        });
        return;
    }
    const QRScanError& error = std::get<QRScanError>(outcome);
    if (error.code() == QRScanError::Code::permissionDenied) {
        // Stays empty when there is no settings page to open. Cancel then moves up to be the
        // alert's first and only button instead of its second.
        std::optional<AlertState::ButtonState> open;
        if (m_cameraSettings) {
            open = AlertState::ButtonState { KelvraBundleWords::standard("Open Settings"), AlertState::ButtonState::Role::none, *m_cameraSettings };
        }
        AlertState::ButtonState cancel { KelvraBundleWords::standard("Cancel"), AlertState::ButtonState::Role::cancel, {} };
        setAlert(open ? AlertState(KelvraBundleWords::standard("Camera Access Denied"), KelvraBundleWords::standard(permissionMessage), open, cancel)
                      : AlertState(KelvraBundleWords::standard("Camera Access Denied"), KelvraBundleWords::standard(permissionMessage), cancel, std::nullopt));
        return;
    }
    setAlert(AlertState(QStringLiteral("scan QR code"), error));
}

// Passing nullopt clears the alert. The signal goes out on each call, even if nothing changed, and
// listeners read the new state from alert().
void QRScannerView::setAlert(std::optional<AlertState> alert)
{
    m_alert = std::move(alert);
    Q_EMIT alertChanged();
}

// With 10 slices, 6 blocks give 6 / 10 / 1.2 = 0.5 and 12 blocks give 1; 15 would give 1.25 and
// are held at 1. The casts keep the division from being done in whole numbers.
double QRScannerView::ringProgress(int framesScanned, qint64 sliceCount)
{
    if (sliceCount <= 0) {
        return 0;
    }
    // The ring fills when 1.2 blocks per slice have arrived: about what a fountain code needs.
    return std::min(1.0, double(framesScanned) / double(sliceCount) / 1.2);
}

// Serves three signals and recomputes everything, so their order does not matter. The ring follows
// the count of distinct blocks, not progress(), and so moves on with each new block until it is
// full, even if that block decodes no slice yet.
void QRScannerView::refreshOverlay()
{
    m_overlay->setVisible(m_controller->qrsMode());
    m_ring->setProgress(ringProgress(m_controller->framesScanned(), m_controller->streamSliceCount()),
        m_controller->streamSliceCount());
}

void QRScannerView::refreshPicker()
{
    const std::optional<QRScannerCamera>& selected = m_controller->selectedCamera();
    // Without a selected camera, or with one that is not in the box, the index is -1 and the box
    // keeps its entry.
    const int index = selected ? m_cameraBox->findData(selected->uniqueID) : -1;
    if (index >= 0) {
        m_cameraBox->setCurrentIndex(index);
    }
}

void QRScannerView::retranslate()
{
    m_pickerLabel->setText(KelvraBundleWords::standard("Camera"));
    m_cancel->setText(KelvraBundleWords::standard("Cancel"));
}

void QRScannerView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

QRScannerView::SettingsOpener QRScannerView::cameraSettings()
{
    // Of the common desktops only GNOME's settings have a camera page.
    const bool gnome = qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
    // The desktop variable can be a list such as "ubuntu:GNOME", hence the search within it. The
    // program must be installed as well: findExecutable returns an empty string when it is not on
    // the path.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!gnome || program.isEmpty()) {
        return std::nullopt;
    }
    // Started detached, so the settings window does not depend on this process staying alive.
    return [program] { QProcess::startDetached(program, { QStringLiteral("camera") }); };
}

} // namespace kelvra
