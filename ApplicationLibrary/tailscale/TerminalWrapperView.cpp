/*
 * Connects a session's view model to the window around it. The first show sets the handlers for
 * closing, links and clipboard questions, gives the terminal the focus and then starts the
 * session. After that the view model's changed signal drives applyTitle(), which takes its text
 * from windowTitleText(). Links and clipboard text come from outside, so links are checked by
 * isOpenableTerminalLink() and clipboard questions are put to the user by confirmClipboard().
 */
#include "ApplicationLibrary/tailscale/TerminalWrapperView.h"

#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/tailscale/TailsshTerminalExtras.h"
#include "ApplicationLibrary/tailscale/TailsshTerminalSurfaceView.h"
#include "ApplicationLibrary/tailscale/TerminalSessionContentView.h"
#include "GhosttyTerminal/AppTerminalView.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kelvra {
namespace {

// Strips spaces and tabs only; line breaks stay. For blank text `begin` reaches `end`, the second
// loop does not run and the result is empty.
QString trimmedOfSpacesAndTabs(const QString& text)
{
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin])) {
        ++begin;
    }
    while (end > begin && blank(text[end - 1])) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// What the question shows of the clipboard text: its first lines, so the user sees what
// would run (the message box's own "details" button would be the toolkit's English).
QString preview(const QString& text)
{
    constexpr int kLines = 8;
    constexpr int kCharacters = 400;
    QStringList lines = text.split(QLatin1Char('\n'));
    // Measured on the whole text, before anything is cut, so the ellipsis appears whichever limit
    // was passed.
    const bool more = lines.size() > kLines || text.size() > kCharacters;
    // The line limit applies first, then the character limit: 12 lines of 100 characters become 8
    // lines and are then cut to 400 characters, while 10 short lines just lose the last two.
    QString shown = lines.mid(0, kLines).join(QLatin1Char('\n')).left(kCharacters);
    return more ? shown + QStringLiteral("\n…") : shown;
}

// The question before clipboard text reaches the peer, window-modal.
void confirmClipboard(QWidget* window, TerminalClipboardConfirmation reason, const QString& text, std::function<void(bool)> reply)
{
    const bool paste = reason == TerminalClipboardConfirmation::unsafePaste;
    auto* box = new QMessageBox(QMessageBox::Question, paste ? KelvraBundleWords::standard("Paste Text?") : KelvraBundleWords::standard("Allow Clipboard Access?"),
        paste ? KelvraBundleWords::standard("The text holds line breaks or control characters, which the remote shell may run at once.")
              : KelvraBundleWords::standard("A program in the terminal wants to read the clipboard."),
        QMessageBox::NoButton, window);
    box->setObjectName(QStringLiteral("kelvra.sshWindow.clipboardQuestion"));
    box->setTextFormat(Qt::PlainText);
    if (paste) {
        box->setInformativeText(preview(text));
    }
    QPushButton* allow = box->addButton(paste ? KelvraBundleWords::standard("Paste") : KelvraBundleWords::standard("Allow"), QMessageBox::AcceptRole);
    allow->setObjectName(QStringLiteral("kelvra.sshWindow.clipboardAllow"));
    QPushButton* cancel = box->addButton(KelvraBundleWords::standard("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("kelvra.sshWindow.clipboardCancel"));
    // Enter pressed without reading refuses.
    box->setDefaultButton(cancel);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Emitted however the box is closed, so Escape also gives an answer. Anything but a click on
    // `allow` counts as no.
    QObject::connect(box, &QMessageBox::finished, box, [box, allow, reply = std::move(reply)] { reply(box->clickedButton() == allow); });
    // Returns at once, so the caller goes on and the answer comes later through `reply`.
    box->open();
}

} // namespace

// The view model is a child of this widget, so it is destroyed with the view, and its destructor
// closes the session.
TerminalWrapperView::TerminalWrapperView(TailscaleSSHPresentedSession session, const CommandTarget* target,
    TerminalWrapperViewModel::PostNotification postNotification,
    QWidget* parent)
    : QWidget(parent), m_session(std::move(session)), m_viewModel(new TerminalWrapperViewModel(target, std::move(postNotification), this))
{
    setObjectName(QStringLiteral("kelvra.sshWindow.root"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new TerminalSessionContentView(m_viewModel, true);
    layout->addWidget(m_content);
    connect(m_viewModel, &TerminalWrapperViewModel::changed, this, &TerminalWrapperView::applyTitle);
    // Focus given to this widget goes on to the terminal, so the window need not know the inner
    // views.
    setFocusProxy(m_content->surfaceView());
}

QString TerminalWrapperView::windowTitleText() const
{
    // A title is ignored while connecting. Later " vim " gives "vim", and a title of blanks only
    // falls back to the host name.
    if (m_viewModel->phase().kind != TerminalWrapperViewModel::Phase::Kind::connecting) {
        const QString title = trimmedOfSpacesAndTabs(m_viewModel->extras()->title());
        if (!title.isEmpty()) {
            return title;
        }
    }
    return m_session.hostName;
}

void TerminalWrapperView::applyTitle()
{
    const QString title = windowTitleText();
    // The changed signal also fires for phases and banners, so the comparison keeps titleChanged
    // to real changes.
    if (window()->windowTitle() != title) {
        window()->setWindowTitle(title);
        Q_EMIT titleChanged(title);
    }
}

bool TerminalWrapperView::isOpenableTerminalLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    // A mail address has no host; the address stands in the path, so that is what must not be
    // empty.
    if (scheme == QLatin1String("mailto")) {
        return !url.path().isEmpty();
    }
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void TerminalWrapperView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyTitle();
    // Until this view is put into a window, window() is the view itself, so the handlers are set
    // here and not in the constructor. They hold the window weakly because they may be called
    // after it is gone.
    QPointer<QWidget> host(window());
    m_viewModel->onWindowClose = [host] {
        if (host) {
            host->close();
        }
    };
    // The terminal reports a link only when it is clicked; what the remote side wrote
    // decides nothing beyond web and mail addresses.
    m_viewModel->extras()->onOpenURL = [](const QString& link, TerminalOpenURLKind) {
        if (isOpenableTerminalLink(link)) {
            QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
        }
    };
    m_viewModel->extras()->onConfirmClipboard = [host](TerminalClipboardConfirmation reason, const QString& text,
                                                    std::function<void(bool)> reply) {
        // With no window to ask in, the question is still answered, as a refusal.
        if (!host) {
            reply(false);
            return;
        }
        confirmClipboard(host, reason, text, std::move(reply));
    };
    // Must be tested before start(), which sets the flag. A window shown again leaves the focus
    // where it was.
    if (!m_viewModel->hasStarted()) {
        // Keys typed into a new window go to the shell.
        m_content->surfaceView()->terminalView()->setFocus(Qt::ActiveWindowFocusReason);
    }
    // Comes last, so the handlers are in place before the session can report anything. The task is
    // not awaited: results arrive as signals of the view model, and a repeated call returns at
    // once.
    [[maybe_unused]] auto started = m_viewModel->start(m_session);
}

void TerminalWrapperView::closeSession() { m_viewModel->close(); }

} // namespace kelvra
