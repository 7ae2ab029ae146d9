#pragma once
// The per-application rules editor's one busy flag and its two message lines: `working`
// keeps a second operation (save, apply, set-up, adding) out while one runs, `notice` holds
// the outcome of the last one and `error` the description of its failure. The operations
// of the editor's other parts take and give back the flag here. Main thread.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <optional>

namespace kelvra {

class KelvraAppFilterWork : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool working READ working NOTIFY workingChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(std::optional<QString> error READ error NOTIFY errorChanged)

public:
    using QObject::QObject;

    bool working() const { return m_working; }
    const std::optional<QString>& notice() const { return m_notice; }
    const std::optional<QString>& error() const { return m_error; }

    // Takes the busy flag; false (and nothing changes) while another operation holds it.
    bool begin();
    void end() { setWorking(false); }
    void setNotice(std::optional<QString> notice);
    void setError(std::optional<QString> error);
    // The failure's description in the interface language goes to `error`.
    void fail(std::exception_ptr failure);
    // Awaits `refresh` (the status asked again after an operation), then gives the flag back
    // unless the editor went away meanwhile.
    static QCoro::Task<void> endAfter(QPointer<KelvraAppFilterWork> work, QCoro::Task<void> refresh);

Q_SIGNALS:
    void workingChanged();
    void noticeChanged();
    void errorChanged();

private:
    void setWorking(bool working);

    bool m_working = false;
    std::optional<QString> m_notice;
    std::optional<QString> m_error;
};

} // namespace kelvra
