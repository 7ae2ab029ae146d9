/*
 * Shows the state of a ping view model and lets the user start or stop it. press() only talks to
 * the model; the display changes when the model emits changed, which makes sync() switch the two
 * header buttons and build a new body from scratch. The helper functions each build one part of
 * that body from the model and keep no state. scaleLabels() and latencyText() turn measured
 * numbers into text and guard the conversion to integers.
 */
#include "ApplicationLibrary/tailscale/TailscalePingSection.h"

#include "ApplicationLibrary/engine/TrafficLineChart.h"
#include "ApplicationLibrary/foundation/ActionIconButton.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"
#include "ApplicationLibrary/tailscale/TailscalePingViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kelvra {
namespace {

using TailscaleRowParts::plainLabel;

QLabel* plain(const QString& text, const char* name)
{
    QLabel* label = plainLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Whole numbers beyond this are not shown as numbers (their doubling must still fit).
constexpr double kLargestWholeNumber = 9.0e15;

// Icon and path text share one colour that tells a direct connection from a relayed one. It shows
// the model's latency as a result, so sync() calls it only once there is one.
QWidget* latencyLine(const TailscalePingViewModel& model)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("kelvra.tailscale.ping.latencyLine"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QColor color = TailscaleRowParts::readableTint(model.isDirect() ? KelvraColors::success() : KelvraColors::caution(), row);
    auto* icon = new QLabel;
    icon->setPixmap(KelvraIcons::tintedPixmap(model.isDirect() ? QStringLiteral("arrow.right") : QStringLiteral("arrow.triangle.2.circlepath"),
        color, QSize(12, 12), row->devicePixelRatioF()));
    layout->addWidget(icon);
    QLabel* path = plain(model.isDirect() ? KelvraBundleWords::standard("Direct connection") : KelvraBundleWords::standard("DERP-relayed connection"), "kelvra.tailscale.ping.path");
    TailscaleRowParts::tintText(path, color);
    layout->addWidget(path);
    layout->addStretch(1);
    QLabel* value = plain(TailscalePingSection::latencyText(model.latencyMs()), "kelvra.tailscale.ping.latency");
    QFont font = value->font();
    font.setBold(true);
    value->setFont(font);
    layout->addWidget(value);
    return row;
}

QWidget* chartRow(const TailscalePingViewModel& model)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("kelvra.tailscale.ping.chart"));
    row->setFixedHeight(80);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QColor grid = FormTextStyle::secondary(row->palette());
    grid.setAlphaF(0.3);
    // The chart and the scale labels beside it are made from the same history, so both describe
    // the same samples.
    layout->addWidget(new TrafficLineChart(model.latencyHistory(), model.isDirect() ? KelvraColors::success() : KelvraColors::info(), grid, 80), 1);
    auto* scale = new QVBoxLayout;
    scale->setSpacing(0);
    const QStringList labels = TailscalePingSection::scaleLabels(model.latencyHistory());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        // A stretch goes between labels but not before the first or after the last, so four labels
        // spread evenly with the first at the top edge and the last at the bottom.
        if (i > 0) {
            scale->addStretch(1);
        }
        QLabel* label = plain(labels[i], "kelvra.tailscale.ping.scale");
        QFont font = label->font();
        font.setPixelSize(FormTextStyle::captionSize - 1);
        label->setFont(font);
        FormTextStyle::makeSecondary(label);
        label->setAlignment(Qt::AlignRight);
        scale->addWidget(label);
    }
    auto* column = new QWidget;
    // A fixed width keeps the chart from changing size when the labels get longer, as from "9ms"
    // to "120ms".
    column->setFixedWidth(50);
    column->setLayout(scale);
    layout->addWidget(column);
    return row;
}

// Picks at most one status, in order of urgency: an error hides the others, then waiting for a
// first result, then having none. It returns null when a result exists without an error, and the
// caller must check for that.
QWidget* statusLine(const TailscalePingViewModel& model)
{
    // An error does not depend on a result, so it can appear below a latency that was measured
    // earlier.
    if (!model.pingError().isEmpty()) {
        QLabel* error = plain(model.pingError(), "kelvra.tailscale.ping.error");
        error->setWordWrap(true);
        TailscaleRowParts::tintText(error, KelvraColors::danger());
        return error;
    }
    if (model.isRunning() && !model.hasResult()) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("kelvra.tailscale.ping.connecting"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        layout->addWidget(new KelvraActivitySpinner(FormTextStyle::secondary(row->palette()), 12, QSize(14, 14)));
        QLabel* text = plain(KelvraBundleWords::standard("Connecting..."), "kelvra.tailscale.ping.connectingText");
        FormTextStyle::makeSecondary(text);
        layout->addWidget(text);
        layout->addStretch(1);
        return row;
    }
    // Reached only when no ping is running, since a running one without a result has returned
    // above.
    if (!model.hasResult()) {
        QLabel* none = plain(KelvraBundleWords::standard("No data"), "kelvra.tailscale.ping.noData");
        FormTextStyle::makeSecondary(none);
        return none;
    }
    return nullptr;
}

} // namespace

TailscalePingSection::TailscalePingSection(TailscalePingViewModel* model, QString endpointTag, QString peerAddress, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_endpointTag(std::move(endpointTag))
    , m_peerAddress(std::move(peerAddress))
    , m_section(new FormSection(KelvraBundleWords::standard("Ping")))
{
    setObjectName(QStringLiteral("kelvra.tailscale.ping"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);
    // The header carries the start and stop button after its title.
    auto* sectionLayout = static_cast<QVBoxLayout*>(m_section->layout());
    auto* header = new QWidget;
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    // The position must be read while the title is still in the section's layout. Once it has
    // moved into the new row, indexOf() would give -1 and the row would land at the end of the
    // section.
    sectionLayout->insertWidget(sectionLayout->indexOf(m_section->header()), header);
    headerLayout->addWidget(m_section->header());
    headerLayout->addStretch(1);
    // Both buttons run the same handler, and sync() shows just one of them at a time.
    m_play = new ActionIconButton(QStringLiteral("play.fill"), [this] { press(); });
    m_play->setObjectName(QStringLiteral("kelvra.tailscale.ping.start"));
    m_stop = new ActionIconButton(QStringLiteral("stop.fill"), [this] { press(); });
    m_stop->setObjectName(QStringLiteral("kelvra.tailscale.ping.stop"));
    headerLayout->addWidget(m_play);
    headerLayout->addWidget(m_stop);
    connect(m_model, &TailscalePingViewModel::changed, this, &TailscalePingSection::sync);
    // Both buttons exist and have a parent by now, as sync() needs; this call sets their first
    // visibility and builds the first body.
    sync();
}

// Decides from the model's state and not from which button was clicked, so a click on a button
// that is out of date cannot start a second ping.
void TailscalePingSection::press()
{
    // Read at the moment of the press: a start sets isRunning before it returns.
    if (m_model->isRunning()) {
        m_model->stop();
    } else {
        m_model->start(m_endpointTag, m_peerAddress);
    }
}

void TailscalePingSection::sync()
{
    m_play->setVisible(!m_model->isRunning());
    m_stop->setVisible(m_model->isRunning());
    // Nothing in the body is updated in place. On the first call m_body is null and the delete
    // does nothing; later it removes the old body with all its rows before the new one is added.
    delete m_body;
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("kelvra.tailscale.ping.body"));
    auto* layout = new QVBoxLayout(m_body);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_model->hasResult()) {
        layout->addWidget(latencyLine(*m_model));
        // The detail row matches the path: an endpoint for a direct connection, a region for a
        // relayed one. If the matching text is empty, no row is added, and the other text is not
        // used in its place.
        if (m_model->isDirect() && !m_model->endpoint().isEmpty()) {
            QWidget* row = selectableValueRow(QStringLiteral("Endpoint"), m_model->endpoint());
            row->setObjectName(QStringLiteral("kelvra.tailscale.ping.endpoint"));
            layout->addWidget(row);
        } else if (!m_model->isDirect() && !m_model->derpRegionCode().isEmpty()) {
            QWidget* row = selectableValueRow(QStringLiteral("DERP region"), m_model->derpRegionCode());
            row->setObjectName(QStringLiteral("kelvra.tailscale.ping.derpRegion"));
            layout->addWidget(row);
        }
    }
    // The chart needs a running ping, while the latency line above needs only a result. After a
    // stop the chart goes, and the last latency stays for as long as the model keeps its result.
    if (m_model->isRunning() && m_model->hasResult()) {
        layout->addWidget(chartRow(*m_model));
    }
    if (QWidget* status = statusLine(*m_model)) {
        layout->addWidget(status);
    }
    m_section->addRow(m_body);
}

QStringList TailscalePingSection::scaleLabels(const QList<double>& history)
{
    double largest = 0;
    for (const double value : history) {
        // NaN and infinity are skipped, so one bad sample does not spoil the scale; if all are
        // bad, largest stays 0.
        if (std::isfinite(value)) {
            largest = std::max(largest, value);
        }
    }
    const double peak = history.isEmpty() ? 1.2 : 1.2 * largest;
    // Checked before the conversion, because turning a double outside the range of qint64 into an
    // integer is undefined. The product can also overflow to infinity although each sample was
    // finite.
    if (!std::isfinite(peak) || peak > kLargestWholeNumber) {
        return { QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("0ms") };
    }
    qint64 top = qint64(peak);
    // Keeps the top above zero for very short or missing latencies. The labels then read "1ms",
    // "0ms", "0ms" and "0ms", because 2/3 and 1/3 round down to 0.
    if (top < 2) {
        top = 1;
    }
    const auto label = [](qint64 value) { return QString::number(value) + QStringLiteral("ms"); };
    return { label(top), label(2 * top / 3), label(top / 3), QStringLiteral("0ms") };
}

QString TailscalePingSection::latencyText(double milliseconds)
{
    // NaN fails the first test and a huge value of either sign the second, so the cast below stays
    // in range.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > kLargestWholeNumber) {
        return QStringLiteral("–");
    }
    // The cast drops the fraction and does not round, so 0.7 reads "0 ms".
    return QString::number(qint64(milliseconds)) + QStringLiteral(" ms");
}

} // namespace kelvra
