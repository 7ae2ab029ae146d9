/*
 * Builds the chooser for the outbound a network test uses: a form row with the current choice, the
 * searchable list behind it, and the sections that offer or withdraw the row. The choice itself
 * lives in the model, and both the row and the list read it back through the model's change
 * callback. In the list, a new report, a search edit and a changed choice all end in rebuild(),
 * which draws every row afresh. Because the model is reached through a plain interface pointer, a
 * QPointer to its object travels alongside to tell whether it still exists.
 */
#include "ApplicationLibrary/tools/OutboundPickerView.h"

#include "ApplicationLibrary/foundation/AccentPlainButton.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/foundation/NavigationStackCompat.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tools/PlainTextLabel.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"
#include "Library/tunnel/ExtensionProfile.h"
#include "Library/tunnel/RunningProfileStatus.h"
#include "Library/tunnel/TestsThroughService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvra {

namespace {


// Makes a new label on every call, since a widget can sit in only one layout. It has no parent
// until the caller adds it to a row, which then owns it.
QLabel* checkmark()
{
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("kelvra.outboundPicker.checkmark"));
    mark->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("checkmark"), KelvraColors::accent(), QSize(14, 14)));
    return mark;
}

// A row as wide as the list, so that its checkmark and delay sit at the trailing edge.
void spanList(QWidget* row) { row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

// Draws `label` in `color` through the Link role: the row button recolours the text roles of
// its whole label in the accent whenever its palette changes, and leaves this one alone.
void colour(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::Link, color);
    label->setPalette(palette);
    label->setForegroundRole(QPalette::Link);
}

} // namespace

// Both bounds are exclusive: 799 gives success, 800 and 1499 give warning, 1500 gives caution. A
// delay of 0 would also give success, so rebuild() leaves such a delay out before asking for a
// colour.
QColor outboundDelayColor(quint16 delayMs)
{
    if (delayMs < 800) {
        return KelvraColors::success();
    }
    return delayMs < 1500 ? KelvraColors::warning() : KelvraColors::caution();
}

// The search text is used as typed, without trimming: "hk" passes the tag "HK-01", while "hk "
// with a trailing space does not.
bool outboundMatchesSearch(const QString& tag, const QString& search)
{
    return search.isEmpty() || tag.contains(search, Qt::CaseInsensitive);
}

OutboundPickerView::OutboundPickerView(OutboundSelectable* model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_modelObject(model->selectableObject())
    , m_client(new CommandClient({ CommandClient::ConnectionType::outbounds }, 300, model->commandTarget(), this))
{
    setObjectName(QStringLiteral("kelvra.outboundPicker"));
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("Outbound")));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("kelvra.outboundPicker.search"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* column = new QWidget;
    m_rows = new QVBoxLayout(column);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    scroll->setWidget(column);
    layout->addWidget(scroll, 1);

    QObject::connect(m_search, &QLineEdit::textChanged, this, &OutboundPickerView::rebuild);
    QObject::connect(m_client, &CommandClient::outboundsChanged, this, &OutboundPickerView::takeReport);
    // The choice can also change outside this list, for example through releaseOutbound(), so the
    // checkmark follows the model and not the clicks made here.
    m_model->onSelectedOutboundChanged(this, [this] { rebuild(); });
    rebuild();
}

void OutboundPickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_client->connect();
}

void OutboundPickerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimizing the window sends a spontaneous hide, and the client stays connected through it. A
    // hide made by the application, such as another page covering this one, disconnects it.
    if (!event->spontaneous()) {
        m_client->disconnect();
    }
}

void OutboundPickerView::takeReport()
{
    // Every report replaces the list, an empty one too; before the first nothing is known.
    m_reportReceived = true;
    m_outbounds.clear();
    for (const ZovavuOutboundGroupItem& item : m_client->outbounds()) {
        m_outbounds.append(OutboundGroupItem::from(item));
    }
    rebuild();
}

// Draws the whole list from three inputs: the model's choice, the search text and m_outbounds. The
// "Default" row is added before the search is applied, so it stays on offer whatever is typed.
// With the tags "US-1" and "DE-2" and the search "us", the result is "Default" and "US-1".
void OutboundPickerView::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion is deferred because this can run inside a row's own click: choose() changes
            // the model, whose callback comes back here while that row's handler is still on the
            // stack. Deleting the row at once would pull the handler and its captured tag away.
            // The trailing stretch has no widget, hence the null check.
            widget->deleteLater();
        }
        delete item;
    }
    // Once the model's object is gone the choice reads as empty, so "Default" carries the
    // checkmark and the interface pointer is not touched.
    const QString selected = m_modelObject ? m_model->selectedOutbound() : QString();

    auto* defaultLabel = new QWidget;
    auto* defaultLayout = new QHBoxLayout(defaultLabel);
    defaultLayout->setContentsMargins(4, 6, 4, 6);
    defaultLayout->addWidget(plainTextLabel(KelvraBundleWords::standard(QStringLiteral("Default"))));
    defaultLayout->addStretch(1);
    if (selected.isEmpty()) {
        defaultLayout->addWidget(checkmark());
    }
    auto* defaultRow = new AccentPlainButton(defaultLabel, [this] { choose(QString()); });
    defaultRow->setObjectName(QStringLiteral("kelvra.outboundPicker.default"));
    spanList(defaultRow);
    m_rows->addWidget(defaultRow);

    const QString search = m_search->text();
    for (const OutboundGroupItem& item : m_outbounds) {
        if (!outboundMatchesSearch(item.tag, search)) {
            continue;
        }
        auto* label = new QWidget;
        auto* row = new QHBoxLayout(label);
        row->setContentsMargins(4, 6, 4, 6);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(4);
        QLabel* tag = plainTextLabel(item.tag);
        tag->setObjectName(QStringLiteral("kelvra.outboundPicker.tag"));
        // A tag is Latin text; it still starts at the row's leading edge in a right-to-left page.
        FormTextStyle::alignLeading(tag);
        texts->addWidget(tag);
        auto* details = new QHBoxLayout;
        QLabel* type = plainTextLabel(item.displayType());
        type->setObjectName(QStringLiteral("kelvra.outboundPicker.type"));
        type->setFont(FormTextStyle::monospacedCaption());
        details->addWidget(type);
        details->addStretch(1);
        QLabel* delay = nullptr;
        // A delay of 0 gets no label at all; the type then stands alone on its line, and the null
        // pointer skips the colouring below.
        if (item.urlTestDelay != 0) {
            delay = plainTextLabel(item.delayString());
            delay->setObjectName(QStringLiteral("kelvra.outboundPicker.delay"));
            delay->setFont(FormTextStyle::monospacedCaption());
            details->addWidget(delay);
        }
        texts->addLayout(details);
        row->addLayout(texts, 1);
        // The comparison is exact and case-sensitive, unlike the search. A chosen tag that is
        // absent from the report, or filtered out by the search, leaves the list without a
        // checkmark.
        if (selected == item.tag) {
            row->addWidget(checkmark());
        }
        // The click handler needs its own copy: item refers into m_outbounds, which the next
        // report clears while this row may still exist.
        const QString chosen = item.tag;
        auto* button = new AccentPlainButton(label, [this, chosen] { choose(chosen); });
        button->setObjectName(QStringLiteral("kelvra.outboundPicker.row"));
        button->setAccessibleName(item.tag);
        spanList(button);
        colour(type, FormTextStyle::secondary(palette()));
        if (delay) {
            colour(delay, outboundDelayColor(item.urlTestDelay));
        }
        m_rows->addWidget(button);
    }
    // The stretch takes the spare height so that a short list stays at the top. It is an item of
    // m_rows too and is removed with the rows on the next rebuild.
    m_rows->addStretch(1);
}

// Stores the tag, empty for "Default", and leaves the page. Picking the outbound already chosen
// closes the page as well, and so does a pick made after the model's object has ended.
void OutboundPickerView::choose(const QString& tag)
{
    if (m_modelObject) {
        m_model->setSelectedOutbound(tag);
    }
    // The pop is limited to the case where this page is on top; otherwise it would remove some
    // other page.
    if (NavigationStackCompat* stack = NavigationStackCompat::of(this); stack && stack->currentPage() == this) {
        stack->pop();
    }
}

QWidget* outboundPickerLink(OutboundSelectable* model)
{
    QPointer<QObject> modelObject(model->selectableObject());
    auto* label = new QWidget;
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainTextLabel(KelvraBundleWords::standard(QStringLiteral("Outbound"))));
    layout->addStretch(1);
    QLabel* value = plainTextLabel(QString());
    value->setObjectName(QStringLiteral("kelvra.outboundLink.value"));
    FormTextStyle::makeSecondary(value);
    layout->addWidget(value);
    const auto show = [model, modelObject, value] {
        if (!modelObject) {
            return;
        }
        const QString tag = model->selectedOutbound();
        value->setText(tag.isEmpty() ? KelvraBundleWords::standard(QStringLiteral("Default")) : tag);
    };
    // The callback reports changes only, so the first text has to be set by hand. The value label
    // is the callback's context because the callback writes to it.
    show();
    model->onSelectedOutboundChanged(value, show);
    // The page is created by this function when called, and it checks the model at that moment: a
    // link that outlives its model yields no page.
    auto* link = destinationLink([model, modelObject]() -> QWidget* { return modelObject ? new OutboundPickerView(model) : nullptr; }, label);
    link->setObjectName(QStringLiteral("kelvra.outboundLink"));
    return link;
}

// Uses the model without checking that it still exists, so callers test their QPointer first, as
// follow() and toolOutboundRow() do. The test is cancelled before the choice is cleared.
void releaseOutbound(OutboundSelectable* model)
{
    // A run in the application goes on: the tunnel reconnecting (or another engine being
    // controlled) takes nothing from it, and stopping it would undo a press without a word.
    if (model->isRunningThroughService()) {
        model->cancelTest();
    }
    model->setSelectedOutbound(QString());
}

OutboundSection::OutboundSection(OutboundSelectable* model, std::function<bool()> carries, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_modelObject(model->selectableObject())
    , m_carries(std::move(carries))
{
    setObjectName(QStringLiteral("kelvra.outboundSection"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_link = outboundPickerLink(model);
    layout->addWidget(m_link);
    // The link is built even when it starts out hidden, so later changes only toggle its
    // visibility.
    m_link->setVisible(rowShown());
}

// Runs on every change of the watched state, not only when the row disappears. While the row is
// hidden, each further change releases the model again, which finds the choice already empty.
void OutboundSection::follow()
{
    const bool shown = rowShown();
    m_link->setVisible(shown);
    if (shown || !m_modelObject) {
        return;
    }
    // The engine the test would use is gone: nothing may run through it or stay chosen.
    releaseOutbound(m_model);
}

// The condition holds the status object through a QPointer, so a null or destroyed one counts as
// unable to carry tests and the row is not shown. The remote section below treats its client the
// same way.
ToolOutboundSection::ToolOutboundSection(RunningProfileStatus* running, OutboundSelectable* model, QWidget* parent)
    : OutboundSection(model, [running = QPointer<RunningProfileStatus>(running)] { return running && profileCarriesTests(running->profile()); }, parent)
{
    if (running) {
        // follow() is a protected member of the base, and C++ allows taking its address here only
        // through the derived class's name.
        QObject::connect(running, &RunningProfileStatus::statusChanged, this, &ToolOutboundSection::follow);
    }
}

RemoteToolOutboundSection::RemoteToolOutboundSection(CommandClient* client, OutboundSelectable* model, QWidget* parent)
    : OutboundSection(model, [client = QPointer<CommandClient>(client)] { return client && client->isConnected(); }, parent)
{
    if (client) {
        QObject::connect(client, &CommandClient::isConnectedChanged, this, &RemoteToolOutboundSection::follow);
    }
}

QWidget* toolOutboundRow(ExtensionEnvironments* environments, OutboundSelectable* model, const QString& name)
{
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<ExtensionEnvironments> engine(environments);
    QPointer<QObject> modelObject(model->selectableObject());
    RunningProfileStatus* running = environments ? new RunningProfileStatus(*environments, holder) : nullptr;
    // Replaces the section to match the engine. A controlled remote server is checked first, so it
    // wins even while a local profile is loaded. Switching on visibility within one engine is left
    // to the section itself, which follows its connection without being rebuilt.
    const auto fill = [engine, running, model, modelObject, holder, layout] {
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QWidget* section = nullptr;
        if (engine && engine->currentRemoteServer()) {
            section = new RemoteToolOutboundSection(engine->commandClient(), model);
        } else if (running && running->profile()) {
            section = new ToolOutboundSection(running, model);
        } else if (modelObject && !model->selectedOutbound().isEmpty()) {
            // No engine to pick from: a stale choice must not travel with the next run.
            model->setSelectedOutbound(QString());
        }
        if (section) {
            layout->addWidget(section);
        }
        holder->setVisible(section != nullptr);
    };
    // The signals below report changes only, so the first section is chosen here. With null
    // environments this is the only fill: it clears a stored choice and leaves the holder hidden.
    fill();
    if (environments) {
        QObject::connect(running, &RunningProfileStatus::profileChanged, holder, fill);
        // The release comes before the refill, so the new section's row is built with "Default"
        // and not with a tag from the previous engine.
        QObject::connect(environments, &ExtensionEnvironments::currentRemoteServerChanged, holder, [model, modelObject, fill] {
            // Another engine is controlled now: a run or a choice made for the one before has
            // nothing left to go through.
            if (modelObject) {
                releaseOutbound(model);
            }
            fill();
        });
    }
    return holder;
}

} // namespace kelvra
