/*
 * Lays out a two-part card and keeps its texts and indicators in step with the connection and the
 * region list. New values from update() and signals from the region manager both end in refresh(),
 * which rewrites the child widgets from the stored members. What the region side shows hangs on
 * coreReady(): when true, the applied tunnel decides; otherwise the manager's selection does. The
 * glass behind the children is painted by the card itself and depends only on accent().
 */
#include "ApplicationLibrary/home/KelvraConnectionStatusCard.h"

#include "ApplicationLibrary/account/KelvraUiConfig.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraFont.h"
#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/home/KelvraGlassPanel.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/home/KelvraCountryFlag.h"
#include "ApplicationLibrary/home/KelvraHomeRule.h"
#include "ApplicationLibrary/home/KelvraHomeSignalBars.h"
#include "ApplicationLibrary/home/KelvraServerLoadLight.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/regions/KelvraRegionManager.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// A thin line across a column, with room above and below.
QWidget* rowDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    holder->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 6, 0, 6);
    // The line is created without a parent; the layout gives it to holder, which then owns it.
    layout->addWidget(new KelvraHomeRule(Qt::Horizontal, KelvraColors::withAlpha(KelvraColors::textMuted(), 0.35)));
    return holder;
}

// The bars of the region's measured quality beside the light of its server load.
class RegionIndicators : public QWidget {
public:
    // Starts with no active bars and no load; setRegion() supplies the values. The stretches at
    // both ends keep the pair centred.
    explicit RegionIndicators(QWidget* parent)
        : QWidget(parent)
        , m_bars(new KelvraHomeSignalBars(0, QColor::fromRgbF(0.77f, 0.80f, 0.82f), { 5, 8, 11, 14 }, this))
        , m_light(new KelvraServerLoadLight(std::nullopt, std::nullopt, this))
    {
        // Same height as the title in the other column, so the two bottom rows line up.
        setFixedHeight(KelvraConnectionStatusCard::statusHeight);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addStretch(1);
        row->addWidget(m_bars, 0, Qt::AlignVCenter);
        row->addWidget(m_light, 0, Qt::AlignVCenter);
        row->addStretch(1);
    }

    void setRegion(const std::optional<KelvraRegionItem>& region)
    {
        // A missing region is passed on as absent values, so the figures of the region shown
        // before do not linger.
        m_bars->setActiveBars(KelvraHomeSignalBars::bars(region ? std::optional(region->quality) : std::nullopt));
        m_light->setLoad(region ? region->server.serverLoadMbps : std::nullopt, region ? region->server.serverLoadLevel : std::nullopt);
    }

    KelvraHomeSignalBars* m_bars;
    KelvraServerLoadLight* m_light;
};

} // namespace

KelvraConnectionStatusCard::KelvraConnectionStatusCard(KelvraConnectButtonState buttonState, KelvraStrings strings,
    KelvraRegionManager& regionManager, std::optional<KelvraAppliedTunnel> applied, std::function<void()> onRegionTap, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(buttonState))
    , m_strings(std::move(strings))
    , m_regions(&regionManager)
    , m_applied(std::move(applied))
    , m_title(new KelvraTextLabel(QString(), KelvraTypography::homeTitle(), KelvraColors::textPrimary()))
    , m_regionButton(new KelvraHitAreaButton)
    , m_flag(new KelvraTextLabel(QString(), KelvraTextStyle(KelvraFont::emoji(flagSize)), KelvraColors::textPrimary()))
    , m_name(new KelvraTextLabel(QString(), KelvraTypography::homeCaption(), KelvraColors::textPrimary()))
    , m_indicators(new RegionIndicators(nullptr))
{
    // The 12 margins leave 128 of the 152; the 68 section and the 36 row take 104, which leaves 24
    // for the divider and its padding.
    setFixedHeight(cardHeight);
    m_title->setObjectName(QStringLiteral("kelvra.status.title"));
    m_title->setAlignment(Qt::AlignCenter);
    m_flag->setAlignment(Qt::AlignCenter);
    m_flag->setFixedHeight(30);
    m_name->setAlignment(Qt::AlignCenter);

    auto* status = new QWidget;
    auto* statusColumn = new QVBoxLayout(status);
    statusColumn->setContentsMargins(8, 0, 8, 0);
    statusColumn->setSpacing(0);
    // Empty space as tall as the region header opposite, so the dividers of both columns sit at
    // the same height.
    statusColumn->addSpacing(sectionHeight);
    statusColumn->addWidget(rowDivider(status));
    m_title->setFixedHeight(statusHeight);
    statusColumn->addWidget(m_title);

    auto* regionContent = new QWidget;
    auto* regionColumn = new QVBoxLayout(regionContent);
    regionColumn->setContentsMargins(0, 0, 0, 0);
    regionColumn->setSpacing(0);
    auto* header = new QWidget(regionContent);
    header->setFixedHeight(sectionHeight);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(10, 0, 4, 0);
    headerLayout->setSpacing(3);
    headerLayout->addStretch(1);
    headerLayout->addWidget(m_flag);
    headerLayout->addWidget(m_name);
    headerLayout->addStretch(1);
    regionColumn->addWidget(header);
    regionColumn->addWidget(rowDivider(regionContent));
    regionColumn->addWidget(m_indicators);
    // The search is recursive and finds only widgets already parented, so it must follow the last
    // addWidget(). Without the attribute, labels and bars would catch presses meant for the button
    // around them.
    for (QWidget* child : regionContent->findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_regionButton->setContent(regionContent);
    m_regionButton->setObjectName(QStringLiteral("kelvra.region.open"));
    m_regionButton->setToolTip(KelvraBundleWords::standard(QStringLiteral("Choose VPN region")));
    m_regionButton->setAction(std::move(onRegionTap));

    auto* rule = new KelvraHomeRule(Qt::Vertical, KelvraColors::withAlpha(KelvraColors::textMuted(), 0.24), 112);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);
    // Stretch 2 against 1 gives the status side about twice the width of the region side.
    row->addWidget(status, 2);
    row->addWidget(rule, 0, Qt::AlignVCenter);
    row->addWidget(m_regionButton, 1);

    // With the card as receiver, Qt drops these connections when the card is destroyed.
    QObject::connect(&regionManager, &KelvraRegionManager::regionsChanged, this, &KelvraConnectionStatusCard::refresh);
    // A streamed latency result changes the card only when it is the connected region's.
    QObject::connect(&regionManager, &KelvraRegionManager::regionChanged, this, [this](qsizetype index) {
        // The order matters: coreReady() also proves that m_applied holds a value, and the size
        // check must precede the indexing.
        if (m_regions && coreReady() && index < m_regions->regions().size() && m_regions->regions()[index].server.id == m_applied->regionID) {
            refresh();
        }
    });
    QObject::connect(&regionManager, &KelvraRegionManager::selectedRegionChanged, this, &KelvraConnectionStatusCard::refresh);
    // The labels were created empty, so this first call fills them.
    refresh();
}

void KelvraConnectionStatusCard::update(KelvraConnectButtonState buttonState, KelvraStrings strings, std::optional<KelvraAppliedTunnel> applied)
{
    // Must be read before the members are replaced, because accent() is computed from m_state.
    const QColor before = accent();
    m_state = std::move(buttonState);
    m_strings = std::move(strings);
    m_applied = std::move(applied);
    refresh();
    // The card's own glass changes only with its accent; the labels draw their own changes.
    if (accent() != before) {
        QWidget::update();
    }
}

bool KelvraConnectionStatusCard::coreReady() const
{
    // Tests the stored applied tunnel as well as the flag, since update() receives them
    // separately. Callers rely on this: after a true result they read m_applied without another
    // check.
    return m_state.coreReady && m_applied && m_applied->state == KelvraConnectButtonState::coreReadyState;
}

std::optional<KelvraRegionItem> KelvraConnectionStatusCard::displayedRegion() const
{
    // The pointer is a QPointer, so it turns null if the manager is destroyed before the card.
    if (!m_regions) {
        return std::nullopt;
    }
    if (coreReady()) {
        // Looks up the applied region by its ID, not the selection, so picking another region
        // while the engine runs leaves this one shown. An ID absent from the list gives no region.
        const KelvraRegionItem* applied = m_regions->region(m_applied->regionID);
        return applied ? std::optional(*applied) : std::nullopt;
    }
    return m_regions->selectedRegion();
}

QString KelvraConnectionStatusCard::displayedRegionName() const
{
    // Falls through in steps: the listed region's country name, then the prompt to select one if
    // the engine is not ready, then the name carried by the applied tunnel.
    if (const std::optional<KelvraRegionItem> region = displayedRegion()) {
        return region->countryName;
    }
    if (!coreReady()) {
        return m_strings.region.selectRegion;
    }
    // Another engine profile runs (started from the engine window): its name, not a region.
    return m_applied->runsRegion() ? m_applied->regionName : m_applied->profileName;
}

QString KelvraConnectionStatusCard::displayedFlag() const
{
    if (coreReady()) {
        // The applied country code comes first, so the flag works even when the region is not in
        // the list.
        if (const std::optional<QString> flag = KelvraCountryFlag::flag(m_applied->countryCode)) {
            return *flag;
        }
        // A profile without a region shows no flag; a region with an unusable code goes on to the
        // listed emoji and then the default.
        if (!m_applied->runsRegion()) {
            return {};
        }
    }
    const std::optional<KelvraRegionItem> region = displayedRegion();
    return region && region->flagEmoji ? *region->flagEmoji : KelvraUiConfig::defaultRegionFlag;
}

QColor KelvraConnectionStatusCard::accent() const
{
    // Stricter than the title colour in refresh(), which needs coreReady alone: while reasserting
    // with a ready engine, the title keeps the accent but the glass loses it.
    return m_state.serviceStatus == TunnelStatus::connected && m_state.coreReady ? KelvraColors::accent() : KelvraColors::textTertiary();
}

void KelvraConnectionStatusCard::refresh()
{
    m_title->setText(m_state.statusTitle);
    m_title->setColor(m_state.coreReady ? KelvraColors::accent() : QColor::fromRgbF(0.84f, 0.86f, 0.87f));
    const QString name = displayedRegionName();
    m_name->setText(name);
    m_flag->setText(displayedFlag());
    m_regionButton->setAccessibleName(name);
    // The cast holds because the constructor stores a RegionIndicators here and nothing replaces
    // it; the header cannot name that type, which is local to this file.
    static_cast<RegionIndicators*>(m_indicators)->setRegion(displayedRegion());
}

void KelvraConnectionStatusCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KelvraGlassPanel::paint(painter, QRectF(rect()), accent(), cornerRadius);
}

} // namespace kelvra
