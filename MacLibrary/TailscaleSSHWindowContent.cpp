/*
 * Shows one session as a single centred line of the form user@host (address), and keeps its own
 * copy of that session for later callers.
 */
#include "MacLibrary/TailscaleSSHWindowContent.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelvra {

TailscaleSSHWindowContent::TailscaleSSHWindowContent(const TailscaleSSHPresentedSession& session, QWidget* parent)
    : QWidget(parent), m_session(session)
{
    setObjectName(QStringLiteral("kelvra.sshWindow"));
    setWindowTitle(session.hostName);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("%1@%2 (%3)").arg(session.username, session.hostName, session.peerAddress));
    label->setObjectName(QStringLiteral("kelvra.sshWindow.session"));
    // Without this, a label guesses the format, and a name that looks like markup would be
    // rendered instead of shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}

} // namespace kelvra
