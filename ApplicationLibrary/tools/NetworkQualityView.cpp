/*
 * Lays out the settings form and five result rows of the network quality test and keeps them in
 * step with the model. Edits go from the controls to the model's setters; the model's signals come
 * back to syncSettings() and syncResults(), which redraw from its current state instead of
 * applying single changes. startRun() and loadSettings() only set the model's coroutines going and
 * do not wait for them. The rows keep the order in which the constructor made them, and
 * syncResults() relies on it.
 */
#include "ApplicationLibrary/tools/NetworkQualityView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tools/PlainTextLabel.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/engine/ZovavuFormat.h"

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>

namespace kelvra {

// Delegates so that the one new model can be given both to the ToolTestPage base and to m_model.
// Without environments the model gets a null command target.
NetworkQualityView::NetworkQualityView(ExtensionEnvironments* environments, QWidget* parent)
    : NetworkQualityView(environments, new NetworkQualityViewModel(environments ? &environments->commandTarget() : nullptr), parent)
{
}

NetworkQualityView::NetworkQualityView(ExtensionEnvironments* environments, NetworkQualityViewModel* model, QWidget* parent)
    : ToolTestPage(QStringLiteral("kelvra.networkQuality"), KelvraBundleWords::standard(QStringLiteral("Network Quality")), environments,
        model, parent)
    , m_model(model)
{
    // Configuration.
    m_url = new QLineEdit;
    m_url->setObjectName(QStringLiteral("kelvra.networkQuality.url"));
    m_url->setAlignment(Qt::AlignRight);
    // Wide enough to read a whole server address and path at a glance.
    m_url->setMinimumWidth(280);
    m_url->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhUrlCharactersOnly);
    auto* serial = new FormSwitch;
    serial->setObjectName(QStringLiteral("kelvra.networkQuality.serial"));
    auto* http3 = new FormSwitch;
    http3->setObjectName(QStringLiteral("kelvra.networkQuality.http3"));
    m_runtime = new QComboBox;
    m_runtime->setObjectName(QStringLiteral("kelvra.networkQuality.maxRuntime"));
    for (const MaxRuntimeOption option : { MaxRuntimeOption::thirty, MaxRuntimeOption::sixty }) {
        // The item's data is the number of seconds (30 or 60), so reading a choice and finding it
        // again do not depend on the item's position.
        m_runtime->addItem(maxRuntimeLabel(option), int(option));
    }
    form()->add(headerSection(QStringLiteral("Configuration"),
        { hiddenLabelsRow(QStringLiteral("URL"), m_url),
          hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("Serial")), serial),
          hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("HTTP/3")), http3),
          hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("Max Runtime")), m_runtime), outboundRow() }));
    m_serial = serial;
    m_http3 = http3;

    // textEdited fires for the user's typing but not for setText(), so the text syncSettings()
    // writes does not come back here as an edit.
    connect(m_url, &QLineEdit::textEdited, m_model, &NetworkQualityViewModel::setConfigURL);
    connect(serial, &QAbstractButton::toggled, m_model, &NetworkQualityViewModel::setSerial);
    connect(http3, &QAbstractButton::toggled, m_model, &NetworkQualityViewModel::setHttp3);
    // activated, unlike currentIndexChanged, is sent only for a choice by the user, so
    // setCurrentIndex() in syncSettings() needs no signal blocker.
    connect(m_runtime, &QComboBox::activated, this, [this](int index) {
        m_model->setMaxRuntime(MaxRuntimeOption(m_runtime->itemData(index).toInt()));
    });

    addActionSection();

    // Results.
    const FigureLine lines[] = {
        { "Idle Latency", "timer", ZovavuNetworkQualityPhaseIdle, "idleLatency" },
        { "Download", "arrow.down.circle", ZovavuNetworkQualityPhaseDownload, "download" },
        { "Download RPM", "arrow.down.to.line", ZovavuNetworkQualityPhaseDownload, "downloadRPM" },
        { "Upload", "arrow.up.circle", ZovavuNetworkQualityPhaseUpload, "upload" },
        { "Upload RPM", "arrow.up.to.line", ZovavuNetworkQualityPhaseUpload, "uploadRPM" },
    };
    QList<QWidget*> rows;
    // The order of these lines must stay that of the figures array in syncResults(), which pairs
    // the two by index; a line added here needs its figure at the same place there.
    for (const FigureLine& line : lines) {
        ResultRow row { figureRow(line), plainTextLabel(QString()) };
        row.figure.cell->setObjectName(QStringLiteral("kelvra.networkQuality.%1").arg(QLatin1String(line.name)));
        row.accuracy->setObjectName(QStringLiteral("kelvra.networkQuality.accuracy"));
        row.accuracy->setFont(FormTextStyle::monospacedCaption());
        // The accuracy label shares the cell with the figure's value; syncResults() shows it only
        // for a finished run.
        row.figure.cell->layout()->addWidget(row.accuracy);
        rows.append(row.figure.row);
        m_rows.append(row);
    }
    m_results = headerSection(QStringLiteral("Results"), rows);
    m_results->setObjectName(QStringLiteral("kelvra.networkQuality.results"));
    form()->add(m_results);

    connect(m_model, &NetworkQualityViewModel::settingsChanged, this, &NetworkQualityView::syncSettings);
    // A run's start or end touches both halves: the settings are locked or released, and the
    // spinners and placeholders depend on it too.
    connect(m_model, &NetworkQualityViewModel::isRunningChanged, this, [this] {
        syncSettings();
        syncResults();
    });
    connect(m_model, &NetworkQualityViewModel::resultsChanged, this, &NetworkQualityView::syncResults);
    // No signal has reached the page yet, so the controls and rows take the model's present state
    // here.
    syncSettings();
    syncResults();
}

// A QCoro task starts at once and runs on when its Task object is dropped; the model reports the
// outcome through its signals.
void NetworkQualityView::loadSettings() { [[maybe_unused]] auto task = m_model->loadPreferences(); }

void NetworkQualityView::startRun(bool throughService) { [[maybe_unused]] auto task = m_model->startTest(throughService); }

void NetworkQualityView::syncSettings()
{
    // While the user types, the model already holds the same text. Setting it again would move the
    // cursor to the end of the field at every keystroke.
    if (m_url->text() != m_model->configURL()) {
        m_url->setText(m_model->configURL());
    }
    // setChecked() emits toggled for changes made by code as well; blocked, a value coming from
    // the model is not sent back to it.
    const QSignalBlocker serialBlock(m_serial);
    const QSignalBlocker http3Block(m_http3);
    m_serial->setChecked(m_model->serial());
    m_http3->setChecked(m_model->http3());
    m_runtime->setCurrentIndex(m_runtime->findData(int(m_model->maxRuntime())));
    const bool running = m_model->isRunning();
    // The URL field stays editable during a run, since beginTest() has taken its own copy of the
    // address.
    m_serial->setEnabled(!running);
    m_http3->setEnabled(!running);
    m_runtime->setEnabled(!running);
}

void NetworkQualityView::syncResults()
{
    const qint32 phase = m_model->phase();
    // A negative phase hides the whole section; from phase 0 on it is shown, even while the
    // figures are still empty.
    m_results->setVisible(phase >= 0);
    const bool running = m_model->isRunning();
    const ZovavuNetworkQualityResult& r = m_model->results();
    // Unless the test is serial, download and upload count as under way together from the download
    // phase until the end.
    const bool transferring = running && !m_model->serial() && phase >= ZovavuNetworkQualityPhaseDownload && phase < ZovavuNetworkQualityPhaseDone;
    const bool done = phase == ZovavuNetworkQualityPhaseDone;

    // number only decides whether there is a value to show, text is what is shown, and accuracy
    // stays empty for the idle latency, which has none.
    struct Figure {
        qint64 number;
        QString text;
        std::optional<qint32> accuracy;
    };
    const Figure figures[] = {
        { r.idleLatencyMs, QString::number(r.idleLatencyMs) + QStringLiteral(" ms"), std::nullopt },
        { r.downloadCapacity, ZovavuFormatBitrate(r.downloadCapacity), r.downloadCapacityAccuracy },
        { r.downloadRPM, QString::number(r.downloadRPM), r.downloadRPMAccuracy },
        { r.uploadCapacity, ZovavuFormatBitrate(r.uploadCapacity), r.uploadCapacityAccuracy },
        { r.uploadRPM, QString::number(r.uploadRPM), r.uploadRPMAccuracy },
    };
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const ResultRow& row = m_rows[i];
        const Figure& figure = figures[i];
        const bool ownPhase = phase == row.figure.ownPhase;
        // Row 0, the idle latency, is active in its own phase only. In the download phase of a
        // parallel run rows 1 to 4 all spin; in a serial run only rows 1 and 2 do.
        const bool active = ownPhase || (i > 0 && transferring);
        const bool spinning = active && running;
        const bool hasValue = figure.number > 0;
        row.figure.spinner->setVisible(spinning);
        // A figure of 0 counts as not measured: its row shows the spinner alone while active and a
        // dash otherwise. A latency of 23 reads "23 ms", next to the spinner as long as its phase
        // lasts.
        row.figure.value->setText(hasValue ? figure.text : (spinning ? QString() : QStringLiteral("-")));
        row.figure.value->setVisible(hasValue || !spinning);
        // Confidence appears only with the final result, so a progress report shows its figures
        // without a rating.
        if (done && figure.accuracy && hasValue) {
            QString text;
            QColor color;
            // Whatever is neither high nor medium is shown as low, including a value this page
            // does not know.
            if (*figure.accuracy == ZovavuNetworkQualityAccuracyHigh) {
                text = KelvraBundleWords::standard(QStringLiteral("Confidence High"));
                color = KelvraColors::success();
            } else if (*figure.accuracy == ZovavuNetworkQualityAccuracyMedium) {
                text = KelvraBundleWords::standard(QStringLiteral("Confidence Medium"));
                color = KelvraColors::warning();
            } else {
                text = KelvraBundleWords::standard(QStringLiteral("Confidence Low"));
                color = KelvraColors::danger();
            }
            row.accuracy->setText(text);
            // The status colours are made for the product's dark screens; on this page's
            // background they move until they read.
            QPalette palette = row.accuracy->palette();
            palette.setColor(QPalette::WindowText, ColorContrast::readableText(color, palette));
            row.accuracy->setPalette(palette);
            row.accuracy->setVisible(true);
        } else {
            // Rows are reused from run to run, so the rating of the previous run has to be taken
            // away here.
            row.accuracy->clear();
            row.accuracy->setVisible(false);
        }
    }
}

} // namespace kelvra
