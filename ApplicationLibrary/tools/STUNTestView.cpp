#include "ApplicationLibrary/tools/STUNTestView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/ColorContrast.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tools/NetworkQualityView.h"
#include "ApplicationLibrary/tools/OutboundPickerView.h"
#include "ApplicationLibrary/tools/PlainTextLabel.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/TestsThroughService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvra {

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

STUNTestView::STUNTestView(ExtensionEnvironments* environments, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_model(new STUNTestViewModel(this))
{
    setObjectName(QStringLiteral("kelvra.stunTest"));
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("STUN Test")));
    m_throughService = [environments = m_environments] { return environments && testsThroughService(*environments); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm;
    layout->addWidget(form);

    // Configuration.
    m_server = new QLineEdit;
    m_server->setObjectName(QStringLiteral("kelvra.stunTest.server"));
    m_server->setAlignment(Qt::AlignRight);
    m_server->setMinimumWidth(220);
    m_server->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    form->add(headerSection(QStringLiteral("Configuration"),
        { hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("Server")), m_server), toolOutboundRow(m_environments, m_model, QStringLiteral("kelvra.stunTest.outbound")) }));
    connect(m_server, &QLineEdit::textEdited, m_model, &STUNTestViewModel::setServer);
    connect(m_model, &STUNTestViewModel::serverChanged, this, [this] {
        if (m_server->text() != m_model->server()) {
            m_server->setText(m_model->server());
        }
    });
    m_server->setText(m_model->server());

    // Action.
    m_button = new AccentPlainButton(testButtonLabel(false), [this] { press(); });
    m_button->setObjectName(QStringLiteral("kelvra.stunTest.action"));
    form->add(headerSection(QStringLiteral("Action"), QList<QWidget*> { m_button }));

    // Results.
    struct ResultLine {
        const char* title;
        const char* symbol;
        qint32 phase;
        const char* name;
    };
    const ResultLine lines[] = {
        { "External Address", "network", ZovavuSTUNPhaseBinding, "externalAddress" },
        { "Latency", "timer", ZovavuSTUNPhaseBinding, "latency" },
        { "NAT Mapping", "arrow.left.arrow.right", ZovavuSTUNPhaseNATMapping, "natMapping" },
        { "NAT Filtering", "line.3.horizontal.decrease", ZovavuSTUNPhaseNATFiltering, "natFiltering" },
    };
    QList<QWidget*> rows;
    for (const ResultLine& line : lines) {
        auto* cell = new QWidget;
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(6);
        cellLayout->addStretch(1);
        ResultRow row;
        row.ownPhase = line.phase;
        row.spinner = new KelvraActivitySpinner(KelvraColors::textSecondary(), 12, QSize(14, 14));
        row.spinner->setObjectName(QStringLiteral("kelvra.stunTest.spinner"));
        row.value = plainTextLabel(QString());
        row.value->setObjectName(QStringLiteral("kelvra.stunTest.value"));
        row.value->setFont(FormTextStyle::monospacedCaption());
        row.value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cellLayout->addWidget(row.spinner);
        cellLayout->addWidget(row.value);
        row.row = selectableLabelRow(QString::fromLatin1(line.title), QString::fromLatin1(line.symbol), cell);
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
    form->add(m_results);

    AlertPresenter::attach(this, m_model);
    connect(m_model, &STUNTestViewModel::isRunningChanged, this, [this] {
        setTestButtonLabel(m_button->label(), m_model->isRunning());
        syncResults();
    });
    connect(m_model, &STUNTestViewModel::resultsChanged, this, &STUNTestView::syncResults);
    syncResults();
}

STUNTestView::~STUNTestView()
{
    if (m_model->isRunning()) {
        m_model->cancel();
    }
}

void STUNTestView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored from the taskbar is the same visit, not a new one.
    if (!event->spontaneous()) {
        [[maybe_unused]] auto task = m_model->loadPreferences();
    }
}

void STUNTestView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // No test outlives its page; minimizing the window is no leaving.
    if (!event->spontaneous() && m_model->isRunning()) {
        m_model->cancel();
    }
}

void STUNTestView::press()
{
    if (m_model->isRunning()) {
        m_model->cancel();
        return;
    }
    m_model->start(m_throughService ? m_throughService() : false);
}

void STUNTestView::syncResults()
{
    const qint32 phase = m_model->phase();
    m_results->setVisible(phase >= 0);
    const bool running = m_model->isRunning();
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
        const ResultRow& row = m_rows[i];
        const auto& value = values[i];
        const bool spinning = phase == row.ownPhase && running;
        row.spinner->setVisible(spinning);
        row.value->setText(value.has ? value.text : (spinning ? QString() : QStringLiteral("-")));
        row.value->setVisible(value.has || !spinning);
        if (value.code) {
            // The status colours are made for the product's dark screens; on this page's
            // background they move until they read.
            QPalette palette = row.value->palette();
            palette.setColor(QPalette::WindowText, ColorContrast::readableText(natBehaviourColor(value.has ? *value.code : 0), palette));
            row.value->setPalette(palette);
            row.row->setVisible(detection);
        }
    }
    m_unsupported->setVisible(!detection);
}

} // namespace kelvra
