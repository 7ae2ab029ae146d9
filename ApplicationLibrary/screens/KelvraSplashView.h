#pragma once
// The full-size waiting view: the wordmark, the running version, a moving progress line and
// one message, centred on the product background. It keeps no state of its own.

#include <QString>
#include <QWidget>

namespace kelvra {

class KelvraProgressLine;
class KelvraTextLabel;

class KelvraSplashView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString message READ message WRITE setMessage)

public:
    static constexpr int sideInset = 40;
    static constexpr int progressHeight = 4;

    explicit KelvraSplashView(const QString& message = {}, QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);

    // "v" followed by the version name, through the word tables so a language can reword it.
    static QString versionText();

    KelvraTextLabel* versionLabel() const { return m_version; }
    KelvraTextLabel* messageLabel() const { return m_message; }
    KelvraProgressLine* progressLine() const { return m_progress; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    KelvraTextLabel* m_version;
    KelvraProgressLine* m_progress;
    KelvraTextLabel* m_message;
};

} // namespace kelvra
