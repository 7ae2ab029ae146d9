#pragma once
// The content of a window of the SSH window group ("tailscaleSSH", 880 × 560): one session
// to a Tailscale peer, titled with its host name. Until the terminal windows fill it, it
// names the session it stands for.

#include "Library/storage/TailscaleSSHPresentedSession.h"

#include <QSize>
#include <QWidget>

namespace kelvra {

class TailscaleSSHWindowContent : public QWidget {
    Q_OBJECT

public:
    static inline const QString groupName = QStringLiteral("tailscaleSSH");
    static constexpr QSize defaultSize { 880, 560 };

    explicit TailscaleSSHWindowContent(const TailscaleSSHPresentedSession& session, QWidget* parent = nullptr);

    const TailscaleSSHPresentedSession& session() const { return m_session; }

private:
    TailscaleSSHPresentedSession m_session;
};

} // namespace kelvra
