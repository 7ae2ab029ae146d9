#include "ApplicationLibrary/tools/ToolsView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/LocalizedBoolText.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/SettingViewModel.h"
#include "ApplicationLibrary/settings/SymbolLabel.h"
#include "ApplicationLibrary/tools/NetworkQualityView.h"
#include "ApplicationLibrary/tools/PlainTextLabel.h"
#include "ApplicationLibrary/tools/ReportListView.h"
#include "ApplicationLibrary/tools/STUNTestView.h"
#include "Library/storage/ReportManager.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvra {

ToolsView::ToolsView(ExtensionEnvironments& environments, TunnelControl& tunnel, std::function<bool()> remoteControlled, QWidget* parent)
    : QWidget(parent)
    , m_settings(new SettingViewModel(this))
    , m_remoteControlled(std::move(remoteControlled))
{
    setObjectName(QStringLiteral("kelvra.tools"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new GroupedForm;
    layout->addWidget(form);

    ExtensionEnvironments* engine = &environments;
    NavigationLink* quality = destinationLink([engine] { return new NetworkQualityView(engine); },
        symbolLabel(QStringLiteral("Network Quality"), QStringLiteral("network")));
    quality->setObjectName(QStringLiteral("kelvra.tools.networkQuality"));
    NavigationLink* stun = destinationLink([engine] { return new STUNTestView(engine); },
        symbolLabel(QStringLiteral("STUN Test"), QStringLiteral("arrow.triangle.swap")));
    stun->setObjectName(QStringLiteral("kelvra.tools.stunTest"));
    form->add(headerSection(QStringLiteral("Network"), QList<QWidget*> { quality, stun }));

    TunnelControl* control = &tunnel;
    QWidget* crash = reportLink(QStringLiteral("Crash Report"), QStringLiteral("ladybug.fill"), environments.crashReportManager(),
        [engine] { return new CrashReportListView(*engine); });
    crash->setObjectName(QStringLiteral("kelvra.tools.crashReport"));
    QWidget* oom = reportLink(QStringLiteral("OOM Report"), QStringLiteral("memorychip"), environments.oomReportManager(),
        [engine, control] { return new OOMReportListView(*engine, *control); });
    oom->setObjectName(QStringLiteral("kelvra.tools.oomReport"));
    auto* flagCell = new QWidget;
    auto* flagLayout = new QHBoxLayout(flagCell);
    flagLayout->setContentsMargins(0, 0, 0, 0);
    flagLayout->addStretch(1);
    m_flag = plainTextLabel(QString());
    m_flag->setObjectName(QStringLiteral("kelvra.tools.flagValue"));
    m_flag->setFont(FormTextStyle::monospacedCaption());
    m_flag->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_flag->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    flagLayout->addWidget(m_flag);
    QWidget* flag = selectableLabelRow(QStringLiteral("Taiwan Flag Available"), QStringLiteral("touchid"), flagCell);
    flag->setObjectName(QStringLiteral("kelvra.tools.flag"));
    m_debug = headerSection(QStringLiteral("Debug"), QList<QWidget*> { crash, oom, flag });
    m_debug->setObjectName(QStringLiteral("kelvra.tools.debug"));
    form->add(m_debug);

    connect(m_settings, &SettingViewModel::isLoadingChanged, this, &ToolsView::syncFlag);
    connect(m_settings, &SettingViewModel::taiwanFlagAvailableChanged, this, &ToolsView::syncFlag);
    syncFlag();
    syncDebug();
}

QWidget* ToolsView::reportLink(const QString& title, const QString& symbol, ReportManager* manager, const std::function<QWidget*()>& destination)
{
    QWidget* label = symbolLabel(title, symbol);
    QLabel* badge = plainTextLabel(QString());
    badge->setObjectName(QStringLiteral("kelvra.tools.badge"));
    badge->setFont(FormTextStyle::monospacedCaption());
    static_cast<QHBoxLayout*>(label->layout())->addWidget(badge);
    const auto sync = [badge, manager] {
        const int count = manager ? manager->unreadCount() : 0;
        badge->setText(QString::number(count));
        badge->setVisible(count > 0);
    };
    sync();
    if (manager) {
        connect(manager, &ReportManager::reportsChanged, badge, sync);
    }
    return destinationLink(destination, label);
}

void ToolsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncDebug();
    syncFlag();
}

void ToolsView::syncDebug() { m_debug->setVisible(!(m_remoteControlled && m_remoteControlled())); }

void ToolsView::syncFlag()
{
    if (m_settings->isLoading()) {
        m_flag->setText(KelvraBundleWords::standard(QStringLiteral("Loading...")));
        // The value loads the first time its "Loading..." is on screen.
        if (!m_flagLoadStarted && isVisible()) {
            m_flagLoadStarted = true;
            [[maybe_unused]] auto task = m_settings->load();
        }
        return;
    }
    m_flag->setText(localizedBoolText(m_settings->taiwanFlagAvailable()));
}

} // namespace kelvra
