#pragma once
// A navigation stack that owns its path: a root page, pages pushed over it, and a bar with
// the current page's title (its window title) and, once a page is pushed, a back control.
// Pushes and pops take effect at once, without animation. Pages are pushed as widgets, or as
// values whose page a registered destination builds (see NavigationLinks.h). A new stack
// starts at its root.

#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kelvra {

class NavigationStackCompat : public QWidget {
    Q_OBJECT

public:
    using DestinationBuilder = std::function<QWidget*(const QVariant& value)>;

    // Takes ownership of `root`.
    explicit NavigationStackCompat(QWidget* root, QWidget* parent = nullptr);
    ~NavigationStackCompat() override;

    QWidget* root() const { return m_root; }
    QWidget* currentPage() const;
    // The number of pages over the root.
    int depth() const { return static_cast<int>(m_entries.size()); }
    QString currentTitle() const;

    // Pushes `page` and takes ownership; a popped page is deleted.
    void push(QWidget* page);
    // Pushes `page` that `home` keeps: when popped it goes back to `home`, hidden, so it can be
    // pushed again (it is deleted when `home` is gone by then).
    void pushKept(QWidget* page, QWidget* home);
    // Pushes the page a destination builds for `value`; false (and nothing pushed) when no
    // destination for the value's type is registered inside this stack.
    bool pushValue(const QVariant& value);

    void pop();
    void popToRoot();

    // The values of the pushed pages, bottom first (an invalid value for a widget push).
    QVariantList path() const;
    // Replaces the pushed pages by the pages of `values`; values without a destination are
    // skipped.
    void setPath(const QVariantList& values);

    // Registers the page builder for values of `type` on `host`: a widget inside a stack
    // (its root, a page, or the stack itself). The registration nearest the current page wins.
    static void registerDestination(QWidget* host, QMetaType type, DestinationBuilder builder);
    // The stack `widget` is shown in, or null.
    static NavigationStackCompat* of(const QWidget* widget);

Q_SIGNALS:
    void pathChanged();
    void currentTitleChanged(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> page;
        QPointer<QWidget> home;
        QVariant value;
    };

    void pushEntry(Entry entry);
    void removeTop();
    QWidget* buildPage(const QVariant& value) const;
    void pageChanged();

    QWidget* m_root = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_bar = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QList<Entry> m_entries;
    QPointer<QWidget> m_watchedPage;
};

} // namespace kelvra
