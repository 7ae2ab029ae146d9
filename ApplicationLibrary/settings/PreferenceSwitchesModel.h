#pragma once
// The state of a settings page that mirrors a few Bool keys of the shared preferences: it
// reads them when it loads, writes each change through and then applies it to a running
// tunnel (a restart or a reload, by page), and resets them to their defaults. Writes run one
// after another in the order of the changes, each writing the value shown when its turn
// comes, so quick flips never leave a key unlike its switch; the apply follows the write.
// Only a connecting, connected or reasserting tunnel is applied to: one being stopped is
// left to stop. A failed apply becomes the alert; nothing is rolled back. Leaving the page
// stops no write: the writes' order and values outlive the model. A page that restarts the
// tunnel says so while the tunnel runs, and while the restart is under way.

#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "Library/core/AsyncMutex.h"
#include "Library/storage/SharedPreferences.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

namespace kelvra {

class TunnelControl;

class PreferenceSwitchesModel : public BaseViewModel {
    Q_OBJECT
    Q_PROPERTY(kelvra::PreferenceSwitchesModel::Notice notice READ notice NOTIFY noticeChanged)

public:
    enum class Apply { restart, reload };
    Q_ENUM(Apply)
    // What the page tells of a change's effect on the tunnel: nothing (the tunnel is not up,
    // or the page only reloads it), that a change reconnects the running tunnel, or that
    // it is reconnecting now.
    enum class Notice { none, changeReconnects, reconnecting };
    Q_ENUM(Notice)

    struct Row {
        const Preference<bool>* preference = nullptr;
        QString title;       // English key
        QString description; // English key, Markdown
    };

    PreferenceSwitchesModel(QList<Row> rows, Apply apply, std::function<QCoro::Task<void>()> reset, TunnelControl& tunnel,
                            QObject* parent = nullptr);

    const QList<Row>& rows() const { return m_rows; }
    Apply apply() const { return m_apply; }
    bool value(int row) const { return m_state->values.value(row); }
    Notice notice() const;

    // Reads the keys one after another, then ends the loading state.
    QCoro::Task<void> loadSettings();
    // A user's change: kept at once, then written and applied in order.
    QCoro::Task<void> change(int row, bool value);
    // Resets the keys, applies that, then starts loading again.
    QCoro::Task<void> resetSettings();

    // The writes still to run (for tests).
    qsizetype pendingWrites() const { return m_state->writes.waiting() + (m_state->writes.isLocked() ? 1 : 0); }

Q_SIGNALS:
    void valuesChanged();
    void noticeChanged();

private:
    struct State {
        AsyncMutex writes;
        QList<bool> values;
    };

    static QCoro::Task<void> applyToTunnel(QPointer<PreferenceSwitchesModel> self, QPointer<TunnelControl> tunnel, Apply apply);
    // Whether a change is applied to the tunnel now (it is connecting, connected or
    // reasserting).
    static bool appliesTo(const TunnelControl& tunnel);
    void setApplying(bool applying);
    void refreshNotice();

    QList<Row> m_rows;
    Apply m_apply;
    std::function<QCoro::Task<void>()> m_reset;
    QPointer<TunnelControl> m_tunnel;
    std::shared_ptr<State> m_state;
    int m_applying = 0;
    Notice m_notice = Notice::none;
};

} // namespace kelvra
