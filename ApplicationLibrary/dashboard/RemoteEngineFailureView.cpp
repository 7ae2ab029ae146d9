/*
 * Builds a centred column of three labels and two buttons, and fills it from the environments'
 * current server and the client's failure. refresh() rewrites all the texts whenever either of
 * them changes, so nothing is kept between two failures. The buttons only pass the request on, to
 * the window's pages or to the client; a new outcome comes back through the failure signal.
 */
#include "ApplicationLibrary/dashboard/RemoteEngineFailureView.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/engine/EngineWindowPages.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "Library/tunnel/CommandClient.h"
#include "Library/tunnel/ExtensionEnvironments.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// Plain text keeps markup characters in a server name or an error description literal, and
// selection by mouse lets the user copy them. The label has no parent until the layout adopts it.
QLabel* failureLabel(const char* name)
{
    auto* label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

RemoteEngineFailureView::RemoteEngineFailureView(ExtensionEnvironments& environments, CommandClient* client, EngineWindowPages* pages,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_environments(environments)
    , m_client(client)
    , m_pages(pages)
    , m_server(failureLabel("dashboard.remote.failure.server"))
    , m_reason(failureLabel("dashboard.remote.failure.reason"))
    , m_detail(failureLabel("dashboard.remote.failure.detail"))
    , m_edit(new QPushButton(DashboardWords::standard(DashboardWords::editServer)))
{
    setObjectName(QStringLiteral("dashboard.remote.failure"));
    QFont headline = m_server->font();
    headline.setBold(true);
    // The headline grows relative to the label's own font: 12 points become 15.
    headline.setPointSizeF(headline.pointSizeF() * 1.25);
    m_server->setFont(headline);
    FormTextStyle::makeSecondary(m_detail);
    m_edit->setObjectName(QStringLiteral("dashboard.remote.editServer"));
    auto* retry = new QPushButton(DashboardWords::standard(DashboardWords::tryAgain));
    retry->setObjectName(QStringLiteral("dashboard.remote.retry"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_edit);
    buttons->addWidget(retry);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 20, 40, 20);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(m_server);
    column->addWidget(m_reason);
    column->addWidget(m_detail);
    column->addSpacing(8);
    column->addLayout(buttons);
    // The stretches of 1 above and 2 below put the column above the middle: of 90 spare pixels, 30
    // go above and 60 below.
    column->addStretch(2);

    connect(m_edit, &QPushButton::clicked, this, [this] {
        // m_pages is a raw pointer, unlike m_client, so a non-null pages object must outlive this
        // view.
        if (m_pages) {
            m_pages->editCurrentRemoteServer(this, m_environments);
        }
    });
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_client) {
            // This is the client's own connect(), not the signal connection of QObject.
            m_client->connect();
        }
    });
    if (client) {
        connect(client, &CommandClient::failureChanged, this, &RemoteEngineFailureView::refresh);
    }
    connect(&environments, &ExtensionEnvironments::currentRemoteServerChanged, this, &RemoteEngineFailureView::refresh);
    refresh();
}

// Only a refused secret and a failed TLS check have a sentence of their own. Every other code,
// including one added later, falls to the general "does not answer" text, and the detail label
// then carries the difference.
QString RemoteEngineFailureView::reason(TunnelError::Code code)
{
    switch (code) {
    case TunnelError::authenticationFailed:
        return DashboardWords::standard(DashboardWords::secretRefused);
    case TunnelError::tlsFailed:
        return DashboardWords::standard(DashboardWords::certificateNotVerified);
    default:
        return DashboardWords::standard(DashboardWords::engineDoesNotAnswer);
    }
}

void RemoteEngineFailureView::refresh()
{
    // Without a current server the name is emptied, so the name of an earlier server does not
    // stay.
    const std::optional<RemoteServer>& server = m_environments.currentRemoteServer();
    m_server->setText(server ? server->displayName() : QString());
    // The failure is copied once, so reason and detail come from the same one. A cleared failure
    // or a destroyed client empties both labels.
    const std::optional<CommandClient::Failure> failure = m_client ? m_client->failure() : std::nullopt;
    m_reason->setText(failure ? reason(failure->code) : QString());
    m_detail->setText(failure ? failure->description : QString());
    // Without pages a click would do nothing, so the button is hidden.
    m_edit->setVisible(m_pages != nullptr);
}

} // namespace kelvra
