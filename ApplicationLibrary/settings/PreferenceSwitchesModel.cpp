/*
 * Keeps the values of a page's switches and carries each change to storage and then to the tunnel.
 * A change is stored in the shared State first, then waits for the State's lock, writes the key
 * and applies it before the next change gets its turn. Resetting takes the same lock and then sets
 * the loading state, which asks the page to read the keys again. The coroutines copy what they
 * need before they first suspend, since the model can be destroyed while they wait.
 */
#include "ApplicationLibrary/settings/PreferenceSwitchesModel.h"

#include "Library/core/CancelledError.h"
#include "Library/tunnel/TunnelControl.h"

#include <QScopeGuard>

namespace kelvra {

PreferenceSwitchesModel::PreferenceSwitchesModel(QList<Row> rows, Apply apply, std::function<QCoro::Task<void>()> reset,
                                                 TunnelControl& tunnel, QObject* parent)
    : BaseViewModel(parent)
    , m_rows(std::move(rows))
    , m_apply(apply)
    , m_reset(std::move(reset))
    , m_tunnel(&tunnel)
    , m_state(std::make_shared<State>())
{
    // One entry for each row, so that value() and the indexing in loadSettings are valid before
    // any key has been read.
    m_state->values = QList<bool>(m_rows.size(), false);
    setLoading(true);
    m_notice = notice();
    connect(&tunnel, &TunnelControl::statusChanged, this, &PreferenceSwitchesModel::refreshNotice);
    connect(&tunnel, &TunnelControl::hasProfileChanged, this, &PreferenceSwitchesModel::refreshNotice);
}

// The last notice is remembered so that the signal is sent only when the text must change. Going
// from connecting to connected, for example, leaves it at changeReconnects and sends nothing.
void PreferenceSwitchesModel::refreshNotice()
{
    if (notice() != m_notice) {
        m_notice = notice();
        Q_EMIT noticeChanged();
    }
}

bool PreferenceSwitchesModel::appliesTo(const TunnelControl& tunnel)
{
    const TunnelStatus status = tunnel.status();
    return tunnel.hasProfile() && (status == TunnelStatus::connecting || status == TunnelStatus::connected || status == TunnelStatus::reasserting);
}

PreferenceSwitchesModel::Notice PreferenceSwitchesModel::notice() const
{
    if (m_apply != Apply::restart) {
        return Notice::none;
    }
    // Tested before the tunnel's status, because a restart can pass through states that appliesTo
    // rejects, and the page must still say that it is reconnecting.
    if (m_applying > 0) {
        return Notice::reconnecting;
    }
    return m_tunnel && appliesTo(*m_tunnel) ? Notice::changeReconnects : Notice::none;
}

void PreferenceSwitchesModel::setApplying(bool applying)
{
    m_applying += applying ? 1 : -1;
    refreshNotice();
}

QCoro::Task<void> PreferenceSwitchesModel::loadSettings()
{
    QPointer<PreferenceSwitchesModel> self(this);
    // The rows and the State are held by this coroutine itself, so the loop can finish after the
    // model is gone. Only the signals below need the model.
    const QList<Row> rows = m_rows;
    const std::shared_ptr<State> state = m_state;
    for (qsizetype row = 0; row < rows.size(); ++row) {
        state->values[row] = co_await rows[row].preference->getAsync();
    }
    if (self) {
        // The loading state ends last, since that makes the view build its switches from the
        // values stored above.
        Q_EMIT self->valuesChanged();
        self->setLoading(false);
    }
}

QCoro::Task<void> PreferenceSwitchesModel::change(int row, bool value)
{
    if (row < 0 || row >= m_rows.size()) {
        co_return;
    }
    QPointer<PreferenceSwitchesModel> self(this);
    const std::shared_ptr<State> state = m_state;
    const Preference<bool> preference = *m_rows[row].preference;
    const QPointer<TunnelControl> tunnel = m_tunnel;
    const Apply apply = m_apply;
    state->values[row] = value;
    Q_EMIT valuesChanged();
    // In order, and with the value shown when the write runs: an on-off-on before the
    // first write ends must leave the key on.
    AsyncMutex::Guard guard = co_await state->writes.lock();
    // The value is read here, after the wait, not taken from the argument. If on, off and on
    // arrive during the first write, the second and third writes both store on. The guard lives
    // until the coroutine ends, so the next write also waits for this restart or reload.
    co_await preference.setAsync(state->values[row]);
    co_await applyToTunnel(self, tunnel, apply);
}

QCoro::Task<void> PreferenceSwitchesModel::resetSettings()
{
    QPointer<PreferenceSwitchesModel> self(this);
    const std::shared_ptr<State> state = m_state;
    const auto reset = m_reset;
    const QPointer<TunnelControl> tunnel = m_tunnel;
    const Apply apply = m_apply;
    {
        AsyncMutex::Guard guard = co_await state->writes.lock();
        co_await reset();
        co_await applyToTunnel(self, tunnel, apply);
    }
    // The lock is already released here. The new values are not set by the reset itself but come
    // from the load that follows.
    if (self) {
        self->setLoading(true);
    }
}

// Static, with guarded pointers, so that it can outlive the model. The tunnel's state is tested
// after the write, so a tunnel that stopped meanwhile is left alone.
QCoro::Task<void> PreferenceSwitchesModel::applyToTunnel(QPointer<PreferenceSwitchesModel> self, QPointer<TunnelControl> tunnel,
                                                         Apply apply)
{
    if (!tunnel || !appliesTo(*tunnel)) {
        co_return;
    }
    const bool restart = apply == Apply::restart;
    if (self) {
        self->setApplying(true);
    }
    // However the apply ends, the page stops saying that it runs.
    const auto done = qScopeGuard([self] {
        if (self) {
            self->setApplying(false);
        }
    });
    // Neither a cancellation nor a standard exception leaves this function, so the caller finishes
    // normally and frees the lock. A cancellation shows no alert.
    try {
        if (restart) {
            co_await tunnel->restart({});
        } else {
            co_await tunnel->reloadService();
        }
    } catch (const CancelledError&) {
    } catch (const std::exception& error) {
        if (self) {
            self->setAlert(AlertState(restart ? QStringLiteral("restart service") : QStringLiteral("reload service"), error));
        }
    }
}

} // namespace kelvra
