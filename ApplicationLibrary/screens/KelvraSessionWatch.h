#pragma once
// Tells a screen when the account store's session may show differently: whenever the store
// publishes another session, and at the moment the current session expires (no store change
// marks that moment). Main thread.

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace kelvra {

class KelvraAccountStore;

class KelvraSessionWatch : public QObject {
    Q_OBJECT

public:
    explicit KelvraSessionWatch(KelvraAccountStore& accountStore, QObject* parent = nullptr);

    // A session is present and valid now.
    bool signedIn() const;

Q_SIGNALS:
    void changed();

private:
    void watchExpiry();

    QPointer<KelvraAccountStore> m_accountStore;
    QTimer m_expiry;
};

} // namespace kelvra
