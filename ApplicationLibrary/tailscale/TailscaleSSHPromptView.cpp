/*
 * Lays out the form and keeps it in step with its view model in both directions. Edits go from the
 * fields to the model's setters, and the model's change signals lead back to showValues(), which
 * writes the current values into the fields. The exchange ends because the setters ignore equal
 * values. The constructor connects both directions, shows the model's starting values and then
 * starts load(), whose results arrive through the same signals. connectPressed() passes a valid
 * session on and closes the sheet.
 */
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/PlatformSheet.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailscaleRowParts.h"
#include "ApplicationLibrary/tailscale/TailscaleSSHPromptViewModel.h"
#include "Library/core/Variant.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvra {
namespace {

using TailscaleRowParts::plainLabel;

// A section's footer: wrapped secondary text; words between "**" are bold.
QLabel* footer(const QString& text)
{
    // Escaping comes first, so the tags added below are the only markup in the text.
    QString html = text.toHtmlEscaped();
    bool open = false;
    qsizetype at;
    // Each pass replaces the first marker left and flips between opening and closing. In "via the
    // **menu**" the marker at 8 becomes the opening tag; that tag is one character longer than the
    // marker, so the second is found at 15 and becomes the closing tag.
    while ((at = html.indexOf(QLatin1String("**"))) >= 0) {
        html.replace(at, 2, open ? QStringLiteral("</b>") : QStringLiteral("<b>"));
        open = !open;
    }
    // Rich text treats a newline as ordinary white space, so line breaks need their own tag.
    html.replace(QLatin1String("\n"), QLatin1String("<br>"));
    auto* label = new QLabel(html);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(FormTextStyle::subheadlineSize);
    label->setFont(font);
    FormTextStyle::makeSecondary(label);
    label->setContentsMargins(12, 4, 12, 8);
    return label;
}

QLineEdit* field(const char* name, const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(placeholder);
    edit->setAlignment(Qt::AlignRight);
    edit->setMinimumWidth(180);
    // Asks on-screen keyboards not to capitalise or complete the entry, which could change a user
    // name or terminal type.
    edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    return edit;
}

} // namespace

TailscaleSSHPromptView::TailscaleSSHPromptView(TailscalePeerData peer, QString endpointTag, OnConnect onConnect,
    TailscaleSSHPeerStore* peerStore, QWidget* parent)
    : QWidget(parent)
    , m_model(new TailscaleSSHPromptViewModel(std::move(peer), std::move(endpointTag), peerStore, this))
    , m_onConnect(std::move(onConnect))
    , m_username(field("kelvra.sshPrompt.username", KelvraBundleWords::standard("Required")))
    , m_terminalType(field("kelvra.sshPrompt.terminalType", TailscaleSSHPresentedSession::defaultTerminalType))
    , m_forwardAgent(new FormSwitch)
    , m_remember(new FormSwitch)
    , m_connect(new QPushButton(KelvraBundleWords::standard("Connect")))
{
    setObjectName(QStringLiteral("kelvra.sshPrompt"));
    // The peer argument was moved into the model by the initialiser list, so the name is read from
    // there.
    setWindowTitle(m_model->peer().hostName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_forwardAgent->setObjectName(QStringLiteral("kelvra.sshPrompt.forwardAgent"));
    m_forwardAgent->setEnabled(Variant::useSystemExtension);
    m_remember->setObjectName(QStringLiteral("kelvra.sshPrompt.remember"));

    QList<QWidget*> options { hiddenLabelsRow(KelvraBundleWords::standard("Username"), m_username), hiddenLabelsRow(KelvraBundleWords::standard("Terminal Type"), m_terminalType),
        hiddenLabelsRow(KelvraBundleWords::standard("Forward Agent"), m_forwardAgent) };
    // Without the system extension the switch stays visible but disabled, and this note below it
    // gives the reason.
    if (!Variant::useSystemExtension) {
        auto* note = new QLabel(KelvraBundleWords::standard("Only available in the standalone version"));
        note->setObjectName(QStringLiteral("kelvra.sshPrompt.standaloneOnly"));
        note->setTextFormat(Qt::PlainText);
        QFont font = note->font();
        font.setPixelSize(FormTextStyle::captionSize);
        note->setFont(font);
        TailscaleRowParts::tintText(note, KelvraColors::danger());
        options.append(note);
    }
    auto* form = new GroupedForm;
    form->add(headerSection(QStringLiteral("SSH Options"), options));
    form->add(footer(KelvraBundleWords::standard("You can customize the terminal appearance by editing the Ghostty Configuration in App Settings.")));
    form->add(headerSection(QStringLiteral("Quick Connect"), QList<QWidget*> { hiddenLabelsRow(KelvraBundleWords::standard("Remember SSH Options"), m_remember) }));
    // The two sentences are translated separately and joined by an empty line, which footer()
    // turns into two line breaks.
    form->add(footer(KelvraBundleWords::standard("If enabled, you can quickly connect to this peer via the **context menu** (right-click) on the Tailscale "
                          "entry in Tools and on peer entries in the peer list.")
        + QStringLiteral("\n\n") + KelvraBundleWords::standard("This peer will also appear in the **New Window** menu when connected to other peers via SSH.")));
    layout->addWidget(form, 1);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(20, 12, 20, 20);
    auto* cancel = new QPushButton(KelvraBundleWords::standard("Cancel"));
    cancel->setObjectName(QStringLiteral("kelvra.sshPrompt.cancel"));
    m_connect->setObjectName(QStringLiteral("kelvra.sshPrompt.connect"));
    // In a dialog, Return pressed in one of the text fields triggers the default button.
    m_connect->setDefault(true);
    bar->addStretch(1);
    bar->addWidget(cancel);
    bar->addWidget(m_connect);
    layout->addLayout(bar);

    connect(cancel, &QPushButton::clicked, this, [this] { PlatformSheet::dismiss(this); });
    connect(m_connect, &QPushButton::clicked, this, &TailscaleSSHPromptView::connectPressed);
    // textChanged also fires when showValues() calls setText(); the model already holds that value
    // by then, so its setter does nothing.
    connect(m_username, &QLineEdit::textChanged, m_model, &TailscaleSSHPromptViewModel::setUsername);
    connect(m_terminalType, &QLineEdit::textChanged, m_model, &TailscaleSSHPromptViewModel::setTerminalType);
    connect(m_forwardAgent, &QAbstractButton::toggled, m_model, &TailscaleSSHPromptViewModel::setForwardAgent);
    connect(m_remember, &QAbstractButton::toggled, m_model, &TailscaleSSHPromptViewModel::setQuickConnect);
    // One slot serves the five signals, since showValues() refreshes the whole form and skips what
    // already matches.
    for (const auto changed : { &TailscaleSSHPromptViewModel::usernameChanged, &TailscaleSSHPromptViewModel::terminalTypeChanged,
             &TailscaleSSHPromptViewModel::forwardAgentChanged, &TailscaleSSHPromptViewModel::quickConnectChanged,
             &TailscaleSSHPromptViewModel::canConnectChanged }) {
        connect(m_model, changed, this, &TailscaleSSHPromptView::showValues);
    }
    // Fills the form before the stored choices arrive, and sets the Connect button from the
    // model's current state.
    showValues();
    // Started after the connections, so that what it loads reaches the fields. QCoro lets the
    // coroutine run on when the returned task is dropped.
    [[maybe_unused]] auto task = m_model->load();
}

void TailscaleSSHPromptView::showValues()
{
    // A field the user types in already holds the value: setting it again would move the cursor.
    if (m_username->text() != m_model->username()) {
        m_username->setText(m_model->username());
    }
    if (m_terminalType->text() != m_model->terminalType()) {
        m_terminalType->setText(m_model->terminalType());
    }
    // setChecked() emits toggled only when the state changes, so showing an unchanged value sends
    // nothing back to the model.
    m_forwardAgent->setChecked(m_model->forwardAgent());
    m_remember->setChecked(m_model->quickConnect());
    m_connect->setEnabled(m_model->canConnect());
}

void TailscaleSSHPromptView::connectPressed()
{
    const std::optional<TailscaleSSHPresentedSession> session = m_model->connect();
    // The model refused the input: the sheet stays open with the entries as they are.
    if (!session) {
        return;
    }
    // The session goes out before the sheet closes. TailscaleSSHLauncher stores it here and opens
    // it on the sheet's finished signal; in the opposite order that handler could find nothing to
    // open.
    if (m_onConnect) {
        m_onConnect(*session);
    }
    PlatformSheet::dismiss(this);
}

} // namespace kelvra
