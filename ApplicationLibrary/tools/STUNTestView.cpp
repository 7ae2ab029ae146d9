/*
 * Builds the form page of the STUN test and redraws its result rows from the model. The
 * constructor stacks the configuration, the action button and the results, then connects the
 * model's signals. Run and result changes both lead to syncResults, which reads the figures from
 * the model afresh, so the page keeps no results of its own. The base page calls loadSettings when
 * the page is shown and startRun when a press should begin a test.
 */
#include "ApplicationLibrary/tools/STUNTestView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tools/PlainTextLabel.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QLabel>
#include <QLineEdit>

namespace kelvra {

// The cases use the mapping constants, but syncResults passes filtering codes through here as
// well, so both kinds are read on one scale.
QColor natBehaviourColor(qint32 code)
{
    switch (code) {
    case ZovavuNATMappingEndpointIndependent:
        return KelvraColors::success();
    case ZovavuNATMappingAddressDependent:
        return KelvraColors::warning();
    case ZovavuNATMappingAddressAndPortDependent:
        return KelvraColors::danger();
    default:
        return KelvraColors::textPrimary();
    }
}

// The model is created without a parent; the base page's constructor adopts it. Without
// environments it gets a null command target.
STUNTestView::STUNTestView(ExtensionEnvironments* environments, QWidget* parent)
    : STUNTestView(environments, new STUNTestViewModel(environments ? &environments->commandTarget() : nullptr), parent)
{
}

STUNTestView::STUNTestView(ExtensionEnvironments* environments, STUNTestViewModel* model, QWidget* parent)
    : ToolTestPage(QStringLiteral("kelvra.stunTest"), KelvraBundleWords::standard(QStringLiteral("STUN Test")), environments, model, parent)
    , m_model(model)
{
    // Configuration.
    m_server = new QLineEdit;
    m_server->setObjectName(QStringLiteral("kelvra.stunTest.server"));
    m_server->setAlignment(Qt::AlignRight);
    m_server->setMinimumWidth(220);
    m_server->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    form()->add(headerSection(QStringLiteral("Configuration"),
        { hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("Server")), m_server), outboundRow() }));
    // textEdited fires for typing only, not for setText, so text coming from the model is not sent
    // back to it.
    connect(m_server, &QLineEdit::textEdited, m_model, &STUNTestViewModel::setServer);
    connect(m_model, &STUNTestViewModel::serverChanged, this, [this] {
        // While the user types, the field already holds the model's text. Setting it again would
        // move the cursor to the end.
        if (m_server->text() != m_model->server()) {
            m_server->setText(m_model->server());
        }
    });
    m_server->setText(m_model->server());

    addActionSection();

    // Results.
    const FigureLine lines[] = {
        { "External Address", "network", ZovavuSTUNPhaseBinding, "externalAddress" },
        { "Latency", "timer", ZovavuSTUNPhaseBinding, "latency" },
        { "NAT Mapping", "arrow.left.arrow.right", ZovavuSTUNPhaseNATMapping, "natMapping" },
        { "NAT Filtering", "line.3.horizontal.decrease", ZovavuSTUNPhaseNATFiltering, "natFiltering" },
    };
    QList<QWidget*> rows;
    for (const FigureLine& line : lines) {
        const FigureRow row = figureRow(line);
        row.row->setObjectName(QStringLiteral("kelvra.stunTest.%1").arg(QLatin1String(line.name)));
        rows.append(row.row);
        m_rows.append(row);
    }
    m_unsupported = selectableLabelRow(QStringLiteral("NAT Type Detection"), QStringLiteral("exclamationmark.triangle"),
        KelvraBundleWords::standard(QStringLiteral("Not supported by server")));
    m_unsupported->setObjectName(QStringLiteral("kelvra.stunTest.natTypeDetection"));
    rows.append(m_unsupported);
    m_results = headerSection(QStringLiteral("Results"), rows);
    m_results->setObjectName(QStringLiteral("kelvra.stunTest.results"));
    form()->add(m_results);

    connect(m_model, &STUNTestViewModel::isRunningChanged, this, &STUNTestView::syncResults);
    connect(m_model, &STUNTestViewModel::resultsChanged, this, &STUNTestView::syncResults);
    syncResults();
}

// A QCoro task runs on after its Task object is dropped, so the load is not cancelled when this
// returns.
void STUNTestView::loadSettings() { [[maybe_unused]] auto task = m_model->loadPreferences(); }

void STUNTestView::startRun(bool throughService) { m_model->start(throughService); }

void STUNTestView::syncResults()
{
    const qint32 phase = m_model->phase();
    // A negative phase keeps the whole section hidden.
    m_results->setVisible(phase >= 0);
    const bool running = m_model->isRunning();
    // False only when a run has finished and the server could not tell the NAT type. Until then
    // the NAT rows stay, so their spinners can show.
    const bool detection = phase != ZovavuSTUNPhaseDone || m_model->natTypeSupported();
    const struct {
        bool has;
        QString text;
        std::optional<qint32> code;
    } values[] = {
        { !m_model->externalAddr().isEmpty(), m_model->externalAddr(), std::nullopt },
        { m_model->latencyMs() >= 1, QString::number(m_model->latencyMs()) + QStringLiteral(" ms"), std::nullopt },
        { m_model->natMapping() > 0, ZovavuFormatNATMapping(m_model->natMapping()), m_model->natMapping() },
        { m_model->natFiltering() > 0, ZovavuFormatNATFiltering(m_model->natFiltering()), m_model->natFiltering() },
    };
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const FigureRow& row = m_rows[i];
        const auto& value = values[i];
        // Each row spins only during its own phase. Address and latency share the binding phase,
        // so they spin together.
        const bool spinning = phase == row.ownPhase && running;
        row.spinner->setVisible(spinning);
        // With mapping still 0 in the mapping phase, a running test shows the spinner and no text.
        // If the run is cancelled there, the same row shows "-".
        row.value->setText(value.has ? value.text : (spinning ? QString() : QStringLiteral("-")));
        row.value->setVisible(value.has || !spinning);
        // Only the two NAT rows carry a code, so address and latency keep their colour and stay
        // visible whatever the detection says.
        if (value.code) {
            // The status colours are made for the product's dark screens; on this page's
            // background they move until they read.
            QPalette palette = row.value->palette();
            // Without a value, code 0 selects the ordinary text colour, so the "-" does not keep a
            // status colour from an earlier run.
            palette.setColor(QPalette::WindowText, ColorContrast::readableText(natBehaviourColor(value.has ? *value.code : 0), palette));
            row.value->setPalette(palette);
            row.row->setVisible(detection);
        }
    }
    // Takes the place of the two NAT rows; the one and the others are never shown together.
    m_unsupported->setVisible(!detection);
}

} // namespace kelvra
