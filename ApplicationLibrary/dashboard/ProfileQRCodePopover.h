#pragma once
// The popover of the profile card's share button: the QR code of a remote profile's import
// link, below the button; empty for a profile without a remote URL. Closes like a menu
// (a click outside, Escape) and deletes itself.

#include <QFrame>

#include <optional>

namespace kelvra {

class QRCodeContentView;

class ProfileQRCodePopover : public QFrame {
    Q_OBJECT

public:
    static constexpr int side = 300;

    ProfileQRCodePopover(const QString& profileName, const std::optional<QString>& remoteURL, QWidget* parent = nullptr);

    // Null for a profile without a remote URL.
    QRCodeContentView* content() const { return m_content; }
    // Shows it below `anchor`, centred on it.
    void popUp(QWidget* anchor);

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QRCodeContentView* m_content = nullptr;
};

} // namespace kelvra
