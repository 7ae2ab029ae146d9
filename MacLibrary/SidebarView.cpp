/*
 * Keeps a list of page rows in step with the environments, the tunnel's status and the window's
 * selection. State changes lead to rebuild(), which works out the kind of content, refills the
 * list and has highlight() mark the row of m_localSelection. A pick runs the other way:
 * userPicked() sets m_localSelection at once and queues the write to the binding. Both ways fire
 * the list's currentItemChanged signal, so m_highlighting must be set around each change of row
 * that is not a pick.
 */
#include "MacLibrary/SidebarView.h"

#include "ApplicationLibrary/engine/EngineNotifications.h"
#include "ApplicationLibrary/engine/EngineWindowWords.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "Library/core/Variant.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/RunningProfileStatus.h"

#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvra {
namespace {

// Paints a row's badge number, when it has one, at the row's trailing edge.
class BadgeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // A row without badge data yields an invalid variant, which reads as 0, so the section
        // header draws no badge.
        const int badge = index.data(SidebarView::badgeRole).toInt();
        if (badge == 0) {
            return;
        }
        const QString text = QString::number(badge);
        const QFontMetrics metrics(option.font);
        const int height = metrics.height();
        // Never narrower than high, so a short number gets a circle. With a height of 16, a text 7
        // wide needs 7 + 8 = 15 and gets 16; a text 21 wide gets 29.
        const int width = std::max(height, metrics.horizontalAdvance(text) + height / 2);
        const int margin = 6;
        const int x = option.direction == Qt::RightToLeft ? option.rect.left() + margin : option.rect.right() - margin - width;
        const QRect badgeRect(x, option.rect.center().y() - height / 2, width, height);
        // The view goes on using this painter for other rows, so pen, brush and render hint must
        // be put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::Mid));
        painter->drawRoundedRect(badgeRect, height / 2.0, height / 2.0);
        painter->setPen(option.palette.color(QPalette::Base));
        painter->drawText(badgeRect, Qt::AlignCenter, text);
        painter->restore();
    }
};

// A tunnel that is reasserting counts as connected, so Groups and Connections are not taken away
// during it.
bool connectedStatus(TunnelStatus status) { return status == TunnelStatus::connected || status == TunnelStatus::reasserting; }

} // namespace

SidebarView::SidebarView(
    KelvraBinding<NavigationPage> selection, ExtensionEnvironments& environments, EngineNotifications& notifications, QWidget* parent)
    : QWidget(parent)
    , m_selection(std::move(selection))
    , m_environments(&environments)
    , m_stack(new QStackedWidget(this))
    , m_progress(new QProgressBar)
    , m_list(new QListWidget)
    , m_running(new RunningProfileStatus(environments, this))
{
    setObjectName(QStringLiteral("engine.sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    m_progress->setObjectName(QStringLiteral("engine.sidebar.progress"));
    // An empty range makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    loadingLayout->addWidget(m_progress);
    loadingLayout->addStretch(1);
    // Added first, so this is index 0 of the stack and the list is index 1; rebuild() switches by
    // these numbers.
    m_stack->addWidget(loading);

    m_list->setObjectName(QStringLiteral("engine.sidebar.list"));
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(16, 16));
    m_list->setItemDelegate(new BadgeDelegate(m_list));
    m_stack->addWidget(m_list);
    // The signal also fires when the code itself clears the list or sets the row; the flag keeps
    // those from being written back as picks.
    connect(m_list, &QListWidget::currentItemChanged, this, [this] {
        if (!m_highlighting) {
            userPicked();
        }
    });

    // Needed before the first rebuild(): m_content starts as plain, so if the content is plain
    // then, rebuild() sees no change and does not read the selection itself.
    m_localSelection = m_selection.value();
    m_selection.onChange(this, [this] {
        const NavigationPage page = m_selection.value();
        // After a pick the local value is already the new page, so the echo of our own write is
        // dropped here.
        if (m_localSelection != page) {
            setLocalSelection(page);
        }
    });
    connect(&environments, &ExtensionEnvironments::extensionProfileLoadingChanged, this, &SidebarView::rebuild);
    connect(m_running, &RunningProfileStatus::profileChanged, this, &SidebarView::rebuild);
    connect(m_running, &RunningProfileStatus::statusChanged, this, [this](TunnelStatus status) {
        // Tests the content as of the last rebuild. The fall-back is queued, so it runs after the
        // rebuild() below and finds the new rows.
        if (m_content == Content::profile) {
            const bool livePage = m_localSelection == NavigationPage::groups || m_localSelection == NavigationPage::connections;
            fallBackLater(livePage && !connectedStatus(status));
        }
        rebuild();
    });
    connect(&environments, &ExtensionEnvironments::toolsBadgeCountChanged, this, &SidebarView::rebuild);
    connect(&notifications, &EngineNotifications::currentRemoteServerChanged, this, &SidebarView::rebuild);
    connect(environments.commandClient(), &CommandClient::groupsChanged, this, [this] {
        const bool present = groupsPresent();
        // Only remote content keeps this flag up to date; for a connected profile, rebuild() asks
        // groupsPresent() directly.
        if (m_content == Content::remote) {
            m_hasGroups = present;
        }
        if (m_content == Content::remote || m_content == Content::profile) {
            fallBackLater(m_localSelection == NavigationPage::groups && !present);
        }
        rebuild();
    });
    rebuild();
}

QList<NavigationPage> SidebarView::pages() const
{
    QList<NavigationPage> pages;
    for (int row = 0; row < m_list->count(); ++row) {
        const QVariant page = m_list->item(row)->data(pageRole);
        // The section header carries no page and is left out.
        if (page.isValid()) {
            pages.append(NavigationPage(page.toInt()));
        }
    }
    return pages;
}

void SidebarView::choose(NavigationPage page)
{
    for (int row = 0; row < m_list->count(); ++row) {
        const QVariant value = m_list->item(row)->data(pageRole);
        if (value.isValid() && value.toInt() == int(page)) {
            // m_highlighting is left unset on purpose, so the change of row goes through
            // userPicked(). A page without a row, or one already current, changes nothing.
            m_list->setCurrentRow(row);
            return;
        }
    }
}

SidebarView::Content SidebarView::currentContent() const
{
    // The order of the tests is the precedence: a current remote server wins even while the local
    // configuration is still loading.
    if (m_environments && m_environments->currentRemoteServer()) {
        return Content::remote;
    }
    if (!m_environments || m_environments->extensionProfileLoading()) {
        return Content::loading;
    }
    return m_environments->extensionProfile() ? Content::profile : Content::plain;
}

bool SidebarView::groupsPresent() const
{
    const auto groups = m_environments ? m_environments->commandClient()->groups() : std::nullopt;
    // No report yet and an empty report both count as no groups.
    return groups && !groups->isEmpty();
}

void SidebarView::rebuild()
{
    const Content content = currentContent();
    if (content != m_content) {
        // Must be read before m_content is overwritten on the next line.
        const bool leftRemote = m_content == Content::remote;
        m_content = content;
        if (content == Content::remote) {
            m_hasGroups = groupsPresent();
        }
        // A list that comes on screen starts at the window's selection.
        m_localSelection = m_selection.value();
        const bool livePage = m_localSelection == NavigationPage::groups || m_localSelection == NavigationPage::connections;
        // Leaving a remote engine on Groups or Connections returns to the dashboard, since those
        // pages showed that engine's data.
        fallBackLater(leftRemote && livePage);
    }
    if (content == Content::loading) {
        m_stack->setCurrentIndex(0);
        // The old rows stay in the hidden list meanwhile, so pages() still reports them while
        // loading.
        return;
    }
    m_stack->setCurrentIndex(1);

    bool section = content == Content::remote;
    // This value counts for remote content only: a connected profile replaces it below, and
    // without a section no Groups row is built.
    bool offerGroups = m_hasGroups;
    if (content == Content::profile && connectedStatus(m_running->status())) {
        section = true;
        offerGroups = groupsPresent() || Variant::screenshotMode;
    }
    const int badge = m_environments ? m_environments->toolsBadgeCount() : 0;
    const auto pageRow = [this, badge](NavigationPage page, const QString& title) {
        auto* item = new QListWidgetItem(KelvraIcons::icon(NavigationPages::symbol(page)), title, m_list);
        item->setData(pageRole, int(page));
        item->setData(badgeRole, page == NavigationPage::tools ? badge : 0);
        return item;
    };

    // Clearing and refilling can move the current row, which must not pass for a pick.
    m_highlighting = true;
    m_list->clear();
    if (section) {
        auto* header = new QListWidgetItem(NavigationPages::title(NavigationPage::dashboard), m_list);
        // Without the selectable flag the header looks enabled but cannot be selected.
        header->setFlags(Qt::ItemIsEnabled);
        QFont font = header->font();
        font.setBold(true);
        header->setFont(font);
        pageRow(NavigationPage::dashboard, EngineWindowWords::standard(EngineWindowWords::overview))->setData(badgeRole, 0);
        if (offerGroups) {
            pageRow(NavigationPage::groups, NavigationPages::title(NavigationPage::groups));
        }
        pageRow(NavigationPage::connections, NavigationPages::title(NavigationPage::connections));
        for (NavigationPage page : NavigationPages::toolPages()) {
            pageRow(page, NavigationPages::title(page));
        }
    } else {
        // Without a live engine, the two pages that need one are left out.
        for (NavigationPage page : NavigationPages::allCases()) {
            if (page != NavigationPage::groups && page != NavigationPage::connections) {
                pageRow(page, NavigationPages::title(page));
            }
        }
    }
    m_highlighting = false;
    highlight();
}

void SidebarView::setLocalSelection(NavigationPage page)
{
    m_localSelection = page;
    highlight();
}

void SidebarView::highlight()
{
    m_highlighting = true;
    // Clears first, so that a selection without a row, such as Groups when none are offered,
    // leaves nothing highlighted.
    m_list->setCurrentRow(-1);
    for (int row = 0; row < m_list->count(); ++row) {
        const QVariant value = m_list->item(row)->data(pageRole);
        if (value.isValid() && value.toInt() == int(m_localSelection)) {
            m_list->setCurrentRow(row);
            break;
        }
    }
    m_highlighting = false;
}

void SidebarView::userPicked()
{
    QListWidgetItem* item = m_list->currentItem();
    // There is no current item when the list empties, and the header has no page to select.
    if (!item || !item->data(pageRole).isValid()) {
        return;
    }
    m_localSelection = NavigationPage(item->data(pageRole).toInt());
    const NavigationPage page = m_localSelection;
    // Written on the next turn, never inside the update that made the pick.
    QPointer<SidebarView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, page] {
            // The selection may have moved between the pick and this turn; if it already holds the
            // page, nothing is written.
            if (self && self->m_selection.value() != page) {
                self->m_selection.setValue(page);
            }
        },
        Qt::QueuedConnection);
}

void SidebarView::fallBackLater(bool when)
{
    if (!when) {
        return;
    }
    // The caller's condition is judged now and not again when fallBack() runs. Qt drops the queued
    // call if the sidebar is destroyed first.
    QMetaObject::invokeMethod(this, [this] { fallBack(); }, Qt::QueuedConnection);
}

void SidebarView::fallBack()
{
    // The highlight moves in this turn and the binding is written in the next one, after another
    // check that it still differs.
    setLocalSelection(NavigationPage::dashboard);
    if (m_selection.value() != NavigationPage::dashboard) {
        QPointer<SidebarView> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_selection.value() != NavigationPage::dashboard) {
                    self->m_selection.setValue(NavigationPage::dashboard);
                }
            },
            Qt::QueuedConnection);
    }
}

} // namespace kelvra
