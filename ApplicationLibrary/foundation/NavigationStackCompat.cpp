/*
 * Shows one page at a time in a stacked widget whose bottom page is the root, with m_entries
 * recording the pages above it. Pushes end in pushEntry(), while pop() and popToRoot() take pages
 * off through removeTop(). Afterwards pageChanged() brings the bar, the title and the event filter
 * into line with the current page, and pathChanged follows last. A pushed value becomes a page in
 * buildPage(), which searches the builder tables that registerDestination() hangs on widgets.
 */
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"

#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {

namespace {

// The destinations registered on one widget, kept as a child object of it so they live and
// die with the widget that declared them.
class DestinationTable : public QObject {
public:
    explicit DestinationTable(QObject* host)
        : QObject(host)
    {
        setObjectName(QStringLiteral("kelvra.navigation.destinations"));
    }

    QHash<int, NavigationStackCompat::DestinationBuilder> builders;
};

DestinationTable* tableOf(QWidget* host)
{
    // Looks at direct children only, so a table on a nested widget is not taken for the host's
    // own. The cast is dynamic_cast because DestinationTable has no Q_OBJECT, which qobject_cast
    // needs.
    for (QObject* child : host->children()) {
        if (auto* table = dynamic_cast<DestinationTable*>(child)) {
            return table;
        }
    }
    return nullptr;
}

NavigationStackCompat::DestinationBuilder findIn(QWidget* subtree, int typeId)
{
    if (!subtree) {
        return {};
    }
    QList<QWidget*> hosts {subtree};
    hosts.append(subtree->findChildren<QWidget*>());
    for (QWidget* host : std::as_const(hosts)) {
        if (const DestinationTable* table = tableOf(host)) {
            const auto found = table->builders.constFind(typeId);
            if (found != table->builders.constEnd()) {
                return *found;
            }
        }
    }
    return {};
}

} // namespace

NavigationStackCompat::NavigationStackCompat(QWidget* root, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("kelvra.navigation.bar"));
    auto* barLayout = new QHBoxLayout(m_bar);
    barLayout->setContentsMargins(8, 6, 8, 6);
    m_back = new QToolButton(m_bar);
    m_back->setObjectName(QStringLiteral("kelvra.navigation.back"));
    m_back->setIcon(KelvraIcons::icon(QStringLiteral("chevron.left")));
    m_back->setAutoRaise(true);
    m_back->setToolTip(KelvraBundleWords::standard(QStringLiteral("Back")));
    m_back->setAccessibleName(m_back->toolTip());
    connect(m_back, &QToolButton::clicked, this, &NavigationStackCompat::pop);
    barLayout->addWidget(m_back);
    m_title = new QLabel(m_bar);
    m_title->setObjectName(QStringLiteral("kelvra.navigation.title"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    FormTextStyle::alignLeading(m_title);
    barLayout->addWidget(m_title, 1);
    layout->addWidget(m_bar);

    m_pages = new QStackedWidget(this);
    // A null root becomes an empty page, so m_root can be shown and searched without null checks.
    if (!m_root) {
        m_root = new QWidget;
    }
    m_pages->addWidget(m_root);
    layout->addWidget(m_pages, 1);

    auto* back = new QShortcut(QKeySequence::Back, this);
    // Answers only while the focus is inside this stack, so the key does not pop a stack beside it
    // in the same window.
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &NavigationStackCompat::pop);

    pageChanged();
}

NavigationStackCompat::~NavigationStackCompat()
{
    // Kept pages go home rather than die with the stack.
    while (!m_entries.isEmpty()) {
        removeTop();
    }
}

QWidget* NavigationStackCompat::currentPage() const
{
    return m_pages->currentWidget();
}

QString NavigationStackCompat::currentTitle() const
{
    const QWidget* page = currentPage();
    return page ? page->windowTitle() : QString();
}

void NavigationStackCompat::push(QWidget* page)
{
    pushEntry({page, nullptr, QVariant()});
}

void NavigationStackCompat::pushKept(QWidget* page, QWidget* home)
{
    pushEntry({page, home, QVariant()});
}

bool NavigationStackCompat::pushValue(const QVariant& value)
{
    QWidget* page = buildPage(value);
    if (!page) {
        return false;
    }
    pushEntry({page, nullptr, value});
    return true;
}

void NavigationStackCompat::pushEntry(Entry entry)
{
    if (!entry.page) {
        return;
    }
    m_pages->addWidget(entry.page);
    m_entries.append(entry);
    m_pages->setCurrentWidget(entry.page);
    pageChanged();
    Q_EMIT pathChanged();
}

void NavigationStackCompat::removeTop()
{
    const Entry entry = m_entries.takeLast();
    if (!entry.page) {
        return;
    }
    // QStackedWidget::removeWidget() leaves the page a child of the stacked widget, so both
    // branches below must change its parent.
    m_pages->removeWidget(entry.page);
    entry.page->hide();
    // home is null for push() and pushValue(), and also when a kept page's home has since been
    // deleted; either way the page is deleted.
    if (entry.home) {
        entry.page->setParent(entry.home);
    } else {
        // Later, not now: the pop may come from a button on the page itself.
        entry.page->setParent(nullptr);
        entry.page->deleteLater();
    }
}

void NavigationStackCompat::pop()
{
    if (m_entries.isEmpty()) {
        return;
    }
    removeTop();
    m_pages->setCurrentWidget(m_entries.isEmpty() ? m_root : m_entries.constLast().page.data());
    pageChanged();
    Q_EMIT pathChanged();
}

void NavigationStackCompat::popToRoot()
{
    if (m_entries.isEmpty()) {
        return;
    }
    // The pages go without a signal each, so popping three pages gives one pathChanged.
    while (!m_entries.isEmpty()) {
        removeTop();
    }
    m_pages->setCurrentWidget(m_root);
    pageChanged();
    Q_EMIT pathChanged();
}

QVariantList NavigationStackCompat::path() const
{
    QVariantList values;
    for (const Entry& entry : m_entries) {
        values.append(entry.value);
    }
    return values;
}

void NavigationStackCompat::setPath(const QVariantList& values)
{
    // The blocker below also holds back currentTitleChanged, so the titles before and after are
    // compared here and a change is reported once at the end.
    const QString titleBefore = currentTitle();
    {
        // Without the blocker, setting three values on a non-empty stack could emit pathChanged
        // four times: once from popToRoot() and once from each successful push.
        const QSignalBlocker quiet(this);
        popToRoot();
        // The order matters, since a page just pushed may hold the builder for the next value.
        for (const QVariant& value : values) {
            pushValue(value);
        }
    }
    if (currentTitle() != titleBefore) {
        Q_EMIT currentTitleChanged(currentTitle());
    }
    Q_EMIT pathChanged();
}

QWidget* NavigationStackCompat::buildPage(const QVariant& value) const
{
    const int typeId = value.metaType().id();
    QList<QWidget*> places;
    // Nearest first: with pages A and B pushed in that order, the search goes B, A, root, and then
    // the stack's own table below.
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) {
        places.append(it->page.data());
    }
    places.append(m_root);
    for (QWidget* place : std::as_const(places)) {
        if (const DestinationBuilder builder = findIn(place, typeId)) {
            // The first builder found decides: if it returns null, no other place is tried and
            // pushValue() returns false.
            return builder(value);
        }
    }
    if (const DestinationTable* own = tableOf(const_cast<NavigationStackCompat*>(this))) {
        const auto found = own->builders.constFind(typeId);
        if (found != own->builders.constEnd()) {
            return (*found)(value);
        }
    }
    return nullptr;
}

void NavigationStackCompat::registerDestination(QWidget* host, QMetaType type, DestinationBuilder builder)
{
    DestinationTable* table = tableOf(host);
    if (!table) {
        table = new DestinationTable(host);
    }
    // Registering the same type on the same host again replaces the earlier builder.
    table->builders.insert(type.id(), std::move(builder));
}

NavigationStackCompat* NavigationStackCompat::of(const QWidget* widget)
{
    // The search starts at the parent, so for a stack itself the answer is the stack around it, or
    // null.
    for (QWidget* ancestor = widget ? widget->parentWidget() : nullptr; ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* stack = qobject_cast<NavigationStackCompat*>(ancestor)) {
            return stack;
        }
    }
    return nullptr;
}

bool NavigationStackCompat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedPage && event->type() == QEvent::WindowTitleChange) {
        pageChanged();
    }
    return QWidget::eventFilter(watched, event);
}

void NavigationStackCompat::pageChanged()
{
    QWidget* page = currentPage();
    // Only the current page is watched; a page that has left loses the filter, so later title
    // changes on it do not touch the bar.
    if (m_watchedPage != page) {
        if (m_watchedPage) {
            m_watchedPage->removeEventFilter(this);
        }
        m_watchedPage = page;
        if (page) {
            page->installEventFilter(this);
        }
    }
    const QString title = currentTitle();
    // The label holds the last title shown, so moving between pages with equal titles emits
    // nothing.
    const bool titleChanged = m_title->text() != title;
    m_title->setText(title);
    m_back->setVisible(!m_entries.isEmpty());
    m_bar->setVisible(!m_entries.isEmpty() || !title.isEmpty());
    if (titleChanged) {
        Q_EMIT currentTitleChanged(title);
    }
}

} // namespace kelvra
