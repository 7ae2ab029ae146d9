/*
 * Shows one of three stacked pages, chosen by refresh from the model's loading flag and group
 * list. Reports flow from the shared command client through a queued call into the model, whose
 * signals lead back to refresh. syncSections matches the GroupView widgets to the reported groups
 * by tag and reuses existing ones, so a section survives from one report to the next.
 */
#include "ApplicationLibrary/engine/GroupListView.h"

#include "ApplicationLibrary/engine/EnginePageText.h"
#include "ApplicationLibrary/engine/EngineWords.h"
#include "ApplicationLibrary/engine/GroupListViewModel.h"
#include "ApplicationLibrary/engine/GroupView.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelvra {

GroupListView::GroupListView(ExtensionEnvironments& environments, QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_model(new GroupListViewModel(&environments.commandTarget(), this))
    , m_content(new QStackedWidget)
    , m_loading(centredPageText("kelvra.groups.loading"))
    , m_empty(centredPageText("kelvra.groups.empty"))
    , m_scroll(new QScrollArea)
{
    setObjectName(QStringLiteral("kelvra.groups"));
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("kelvra.groups.column"));
    m_sectionLayout = new QVBoxLayout(column);
    // The stretch stays last and keeps the sections at the top, since syncSections inserts them at
    // positions before it.
    m_sectionLayout->addStretch(1);
    m_scroll->setObjectName(QStringLiteral("kelvra.groups.scroll"));
    m_scroll->setWidget(column);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    m_content->addWidget(m_loading);
    m_content->addWidget(m_empty);
    m_content->addWidget(m_scroll);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);

    connect(m_model, &GroupListViewModel::groupsChanged, this, &GroupListView::refresh);
    connect(m_model, &BaseViewModel::isLoadingChanged, this, &GroupListView::refresh);
    // Every report, and the one the client holds now, reaches the model after the client's
    // own signal has finished.
    CommandClient* client = m_environments.commandClient();
    const auto deliver = [this, client] {
        // The groups are read when the signal fires and travel with the call, so each queued
        // update carries its own report. The call is dropped if the page is destroyed first.
        QMetaObject::invokeMethod(this, [this, report = client->groups()] { m_model->updateGroups(report); },
            Qt::QueuedConnection);
    };
    connect(client, &CommandClient::groupsChanged, this, deliver);
    deliver();

    AlertPresenter::attach(this, m_model);
    m_loading->setText(EngineWords::standard(EngineWords::loading));
    m_empty->setText(EngineWords::standard(EngineWords::emptyGroups));
    // Sets the first page by hand, because the report delivered above is still in the queue.
    refresh();
}

QList<GroupView*> GroupListView::sections() const
{
    QList<GroupView*> ordered;
    for (int index = 0; index < m_sectionLayout->count(); ++index) {
        // The trailing stretch is a layout item without a widget, so the cast yields null and it
        // is skipped.
        if (auto* section = qobject_cast<GroupView*>(m_sectionLayout->itemAt(index)->widget())) {
            ordered.append(section);
        }
    }
    return ordered;
}

void GroupListView::refresh()
{
    syncSections();
    // Loading is tested before emptiness; otherwise a list that is empty only because nothing has
    // arrived would show the empty text.
    if (m_model->isLoading()) {
        m_content->setCurrentWidget(m_loading);
    } else if (m_model->groups().isEmpty()) {
        m_content->setCurrentWidget(m_empty);
    } else {
        m_content->setCurrentWidget(m_scroll);
    }
}

void GroupListView::syncSections()
{
    QHash<QString, GroupView*> kept;
    int position = 0;
    for (const OutboundGroup& group : m_model->groups()) {
        // take removes the section from m_sections, so whatever is left there after the loop
        // belongs to groups no longer reported.
        GroupView* section = m_sections.take(group.tag);
        if (!section) {
            section = new GroupView(*m_model, group.tag);
        } else {
            section->refresh();
        }
        // A report in the same order moves nothing, so the column is not laid out again.
        if (m_sectionLayout->indexOf(section) != position) {
            m_sectionLayout->removeWidget(section);
            m_sectionLayout->insertWidget(position, section);
            section->show();
        }
        ++position;
        kept.insert(group.tag, section);
    }
    for (GroupView* gone : std::as_const(m_sections)) {
        m_sectionLayout->removeWidget(gone);
        // deleteLater leaves the widget alive under the column until the event loop runs, so it is
        // hidden at once to keep it from showing outside the layout.
        gone->hide();
        gone->deleteLater();
    }
    m_sections = kept;
}

void GroupListView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restored window. Only a show made
    // by the application calls the model.
    if (!event->spontaneous()) {
        m_model->loadSampleGroups();
    }
}

void GroupListView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Text set in the constructor does not follow a language switch, so both labels are filled
    // again.
    if (event->type() == QEvent::LanguageChange) {
        m_loading->setText(EngineWords::standard(EngineWords::loading));
        m_empty->setText(EngineWords::standard(EngineWords::emptyGroups));
    }
}

} // namespace kelvra
