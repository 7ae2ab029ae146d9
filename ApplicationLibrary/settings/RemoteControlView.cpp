/*
 * Shows the stored remote servers as rows of a form and turns input on them into edits and
 * deletions. Coming on screen starts two reads in the view model; their change signals lead back
 * to rebuild, which throws the form's content away and builds it anew from the model's state. A
 * row knows nothing of the model: it calls two functions that serverRow fills in, one opening the
 * editor sheet, the other asking the model to delete. The editor gets the model's reload function,
 * so a stored change comes back by the same route.
 */
#include "ApplicationLibrary/settings/RemoteControlView.h"

#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraActivitySpinner.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/settings/EditRemoteServerView.h"
#include "ApplicationLibrary/settings/RemoteControlViewModel.h"
#include "ApplicationLibrary/settings/SettingsRows.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// A row that takes clicks on its whole rectangle, a context menu and the Delete key.
class ServerRow : public QWidget {
public:
    // Both functions may be left empty: the handlers test them before each call, and a key without
    // its function goes on to the base class.
    std::function<void()> open;
    std::function<void()> remove;

    ServerRow()
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QWidget::mouseReleaseEvent(event);
        // Acts on the release, not the press, and only inside the row, so a press can still be
        // taken back by dragging off it before letting go.
        if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton && open) {
            open();
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && remove) {
            remove();
            // Returns without the base class, whose handler would ignore the event and so pass the
            // key on to the parent widget.
            return;
        }
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && open) {
            open();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("kelvra.remote.row.menu"));
        QAction* edit = menu.addAction(KelvraIcons::icon(QStringLiteral("pencil")), KelvraBundleWords::standard("Edit"));
        edit->setObjectName(QStringLiteral("kelvra.remote.row.edit"));
        QAction* erase = menu.addAction(KelvraIcons::icon(QStringLiteral("trash.fill")), KelvraBundleWords::standard("Delete"));
        erase->setObjectName(QStringLiteral("kelvra.remote.row.delete"));
        QAction* chosen = menu.exec(event->globalPos());
        if (chosen == edit && open) {
            open();
        } else if (chosen == erase && remove) {
            remove();
        }
    }
};

} // namespace

// The model starts out loading, so the rebuild at the end shows the spinner; the first read begins
// only in showEvent.
RemoteControlView::RemoteControlView(ExtensionEnvironments& environments, RemoteServerManager& store, SecretStore& secrets, QWidget* parent)
    : QWidget(parent), m_model(new RemoteControlViewModel(environments, store, secrets, this))
{
    setObjectName(QStringLiteral("kelvra.settings.remoteControl"));
    setWindowTitle(KelvraBundleWords::standard("Remote Control"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* holder = new QWidget;
    m_stack = new QStackedLayout(holder);
    auto* spinner = new KelvraActivitySpinner(FormTextStyle::secondary(palette()), 20, QSize(32, 32));
    spinner->setObjectName(QStringLiteral("kelvra.remote.loading"));
    auto* spinnerBox = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The order of adding counts: the spinner becomes page 0 and the form page 1, the indexes
    // rebuild switches between.
    m_stack->addWidget(spinnerBox);
    m_form = groupedForm();
    m_form->setObjectName(QStringLiteral("kelvra.remote.form"));
    m_stack->addWidget(m_form);
    outer->addWidget(holder);
    AlertPresenter::attach(this, m_model);
    connect(m_model, &RemoteControlViewModel::serversChanged, this, &RemoteControlView::rebuild);
    connect(m_model, &RemoteControlViewModel::listenerSecretIsWeakChanged, this, &RemoteControlView::rebuild);
    rebuild();
}

EditRemoteServerView* RemoteControlView::editor() const
{
    // The sheet pointer turns null by itself once the sheet is destroyed; while it lives, the
    // search goes through its children at all depths.
    return m_sheet ? m_sheet->findChild<EditRemoteServerView*>() : nullptr;
}

void RemoteControlView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Neither call is waited for: both are coroutines whose results arrive through the model's
    // signals. A later showing keeps the old list visible while the new read runs, as loadServers
    // does not set loading back to true.
    m_model->loadServers();
    m_model->checkListenerSecret();
}

void RemoteControlView::showEditor(std::optional<RemoteServer> server)
{
    // One sheet at a time: a second click or key press while the sheet exists changes nothing.
    if (m_sheet) {
        return;
    }
    m_sheet = EditRemoteServerView::present(this, m_model->store(), std::move(server), m_model->reloadAfterChange());
}

void RemoteControlView::rebuild()
{
    const bool loading = m_model->isLoading();
    m_stack->setCurrentIndex(loading ? 0 : 1);
    // Rows are not updated in place: their names carry positions and their functions hold copies
    // of the servers, both possibly outdated after a change.
    m_form->clear();
    if (loading) {
        return;
    }
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(KelvraBundleWords::standard("Servers"));
    title->setTextFormat(Qt::PlainText);
    auto* add = new QToolButton;
    add->setObjectName(QStringLiteral("kelvra.remote.add"));
    add->setAutoRaise(true);
    add->setIcon(KelvraIcons::icon(QStringLiteral("plus.circle.fill")));
    add->setToolTip(KelvraBundleWords::standard("New Server"));
    add->setAccessibleName(KelvraBundleWords::standard("New Server"));
    connect(add, &QToolButton::clicked, this, [this] { showEditor(std::nullopt); });
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    headerRow->addWidget(add);

    if (m_model->listenerSecretIsWeak()) {
        m_form->add(warningNotice(QStringLiteral("Other computers cannot control this one: the stored remote-control secret is too weak. "
                                                 "It needs at least 16 characters, 8 of them different; "
                                                 "kelvra-system --generate-remote-control-secret makes and stores a strong one."),
            QStringLiteral("kelvra.remote.weakSecret")));
    }
    auto* section = new FormSection;
    section->setObjectName(QStringLiteral("kelvra.remote.servers"));
    // The header is a row of the section itself, so the plus button is there for an empty list
    // too.
    section->addRow(header);
    const QList<RemoteServer>& servers = m_model->servers();
    if (servers.isEmpty()) {
        auto* empty = new QLabel(KelvraBundleWords::standard("No servers"));
        empty->setObjectName(QStringLiteral("kelvra.remote.empty"));
        empty->setTextFormat(Qt::PlainText);
        FormTextStyle::makeSecondary(empty);
        section->addRow(empty);
    }
    for (int position = 0; position < servers.size(); ++position) {
        section->addRow(serverRow(servers.at(position), position));
    }
    m_form->add(section);
}

// Builds one row; `position` goes only into the object name, for example kelvra.remote.row.0 for
// the first, while opening and deleting work on the server itself.
QWidget* RemoteControlView::serverRow(const RemoteServer& server, int position)
{
    auto* row = new ServerRow;
    row->setObjectName(QStringLiteral("kelvra.remote.row.%1").arg(position));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* title = new QLabel(server.displayName());
    title->setObjectName(QStringLiteral("kelvra.remote.row.title"));
    // Without this a name that looks like markup would be rendered as rich text, as QLabel guesses
    // the format by default.
    title->setTextFormat(Qt::PlainText);
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    texts->addWidget(title);
    if (server.name) {
        auto* url = new QLabel(server.url);
        url->setObjectName(QStringLiteral("kelvra.remote.row.url"));
        url->setTextFormat(Qt::PlainText);
        QFont caption = url->font();
        caption.setPixelSize(FormTextStyle::captionSize);
        url->setFont(caption);
        FormTextStyle::makeSecondary(url);
        texts->addWidget(url);
    }
    layout->addLayout(texts);
    layout->addStretch(1);
    auto* chevron = new QLabel;
    const QColor secondary = FormTextStyle::secondary(palette());
    chevron->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("chevron.right"), secondary, QSize(10, 10), devicePixelRatioF()));
    layout->addWidget(chevron);
    QPointer<RemoteControlView> self(this);
    // The server is captured by value, as a reload replaces the model's list while this row may
    // still exist. The guarded pointer makes a call after the page is gone do nothing.
    row->open = [self, server] {
        if (self) {
            self->showEditor(server);
        }
    };
    QPointer<RemoteControlViewModel> model(m_model);
    // The row is not removed here: it goes when the model's reload after the deletion rebuilds the
    // form, and stays if the deletion fails.
    row->remove = [model, server] {
        if (model) {
            model->deleteServer(server);
        }
    };
    return row;
}

} // namespace kelvra
