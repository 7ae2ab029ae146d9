#pragma once
// The outbound-groups page of the engine window: "Loading..." until the shared command
// client's first groups report, "Empty groups" when there are none, else one section per
// group. It only listens to the shared client; connecting it is the window's business.
// Main thread.

#include <QHash>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace kelvra {

class ExtensionEnvironments;
class GroupListViewModel;
class GroupView;

class GroupListView : public QWidget {
    Q_OBJECT

public:
    explicit GroupListView(ExtensionEnvironments& environments, QWidget* parent = nullptr);

    GroupListViewModel& model() const { return *m_model; }
    // The section of the group `tag`, or null.
    GroupView* section(const QString& tag) const { return m_sections.value(tag); }
    // The sections in page order.
    QList<GroupView*> sections() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void syncSections();

    ExtensionEnvironments& m_environments;
    GroupListViewModel* m_model;
    QStackedWidget* m_content;
    QLabel* m_loading;
    QLabel* m_empty;
    QScrollArea* m_scroll;
    QVBoxLayout* m_sectionLayout;
    QHash<QString, GroupView*> m_sections;
};

} // namespace kelvra
