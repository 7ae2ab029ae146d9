#pragma once
// What the region picker shows and does, apart from its widgets: which content fills it
// (from the region manager), whether a pick runs, and the pick itself. A pick stores the
// region and prepares its profile through the region manager; when the tunnel runs, it is
// restarted so that the new region takes effect. A pick that succeeds says so (`picked`);
// one that fails keeps the reason until it is cleared. Opening the picker starts nothing:
// it follows the manager. Main thread.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/regions/KelvraReconnectHelper.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kelvra {

class KelvraRegionManager;
class TunnelControl;

class KelvraRegionViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectingChanged)
    Q_PROPERTY(kelvra::KelvraRegionViewModel::Content content READ content NOTIFY changed)

public:
    enum class Content { loading, loadError, empty, list };
    Q_ENUM(Content)

    // `tunnel`: the installed tunnel configuration, absent when none is loaded.
    KelvraRegionViewModel(KelvraRegionManager& regionManager, TunnelControl* tunnel, KelvraReconnectHelper::Limits reconnectLimits = {},
        QObject* parent = nullptr);

    Content content() const;
    bool selecting() const { return m_selecting; }
    const std::optional<QString>& selectionError() const { return m_selectionError; }
    // No pick may start: one runs, or the regions are being measured.
    bool tilesLocked() const;

    // The user's pick; runs in a task of its own.
    QCoro::Task<void> selectRegion(KelvraRegionItem region);
    // "Recheck": measures every region again.
    void recheck();
    // The user saw the failure.
    void clearSelectionError();

Q_SIGNALS:
    // Whatever the manager published that the picker shows.
    void changed();
    // Only the region at `index` of the manager's regions changed.
    void regionChanged(qsizetype index);
    void selectingChanged();
    void selectionErrorChanged();
    // A pick succeeded: the picker's work is done.
    void picked();

private:
    bool tunnelRuns() const;
    void setSelecting(bool selecting);
    void setSelectionError(std::optional<QString> error);

    QPointer<KelvraRegionManager> m_manager;
    QPointer<TunnelControl> m_tunnel;
    KelvraReconnectHelper::Limits m_reconnectLimits;
    bool m_selecting = false;
    std::optional<QString> m_selectionError;
};

} // namespace kelvra
