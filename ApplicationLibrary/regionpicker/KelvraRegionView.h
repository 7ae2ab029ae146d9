#pragma once
// The region picker: every region as a tile with its quality, latency and server load, a
// button that checks them all again, and the pick. A pick stores the region and prepares
// its profile through the region manager; when the tunnel runs, it is restarted so that the
// new region takes effect. A successful pick closes the screen; a failed one says why in
// an alert and keeps it open. Opening the screen starts nothing: it follows the manager.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/regions/KelvraReconnectHelper.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QStackedLayout;

namespace kelvra {

class KelvraActivitySpinner;
class KelvraCompactSecondaryButton;
class KelvraRegionManager;
class KelvraRegionTile;
class KelvraRegionTileList;
class KelvraScreenTopBar;
class KelvraTextLabel;
class TunnelControl;

class KelvraRegionView : public QWidget {
    Q_OBJECT

public:
    enum class Content { loading, loadError, empty, list };
    Q_ENUM(Content)

    // `tunnel`: the installed tunnel configuration, absent when none is loaded.
    KelvraRegionView(KelvraStrings strings, KelvraRegionManager& regionManager, TunnelControl* tunnel, std::function<void()> onBack,
        KelvraReconnectHelper::Limits reconnectLimits = {}, QWidget* parent = nullptr);
    ~KelvraRegionView() override;

    bool selecting() const { return m_selecting; }
    const std::optional<QString>& selectionError() const { return m_selectionError; }
    Content content() const { return m_content; }

    // The tile's action: runs in a task of its own.
    QCoro::Task<void> selectRegion(KelvraRegionItem region);

    // The tile of a region in view (a long list holds tiles only for the rows in view).
    KelvraRegionTile* tile(const QString& id) const;
    // The tiles in view, in list order.
    QList<KelvraRegionTile*> tiles() const;
    KelvraCompactSecondaryButton* recheckButton() const { return m_recheck; }
    KelvraTextLabel* cachedNote() const { return m_cachedNote; }
    KelvraTextLabel* errorText() const { return m_error; }
    KelvraTextLabel* emptyText() const { return m_empty; }
    QMessageBox* alert() const { return m_alert; }

Q_SIGNALS:
    void selectingChanged();
    void selectionErrorChanged();

private:
    QWidget* buildList();
    void refresh();
    void syncTiles();
    void setSelecting(bool selecting);
    void setSelectionError(std::optional<QString> error);
    bool tunnelRuns() const;

    KelvraStrings m_strings;
    QPointer<KelvraRegionManager> m_manager;
    QPointer<TunnelControl> m_tunnel;
    std::function<void()> m_onBack;
    KelvraReconnectHelper::Limits m_reconnectLimits;
    bool m_selecting = false;
    std::optional<QString> m_selectionError;
    Content m_content = Content::loading;

    QStackedLayout* m_stack = nullptr;
    KelvraActivitySpinner* m_progress = nullptr;
    KelvraTextLabel* m_error = nullptr;
    KelvraTextLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_cachedHolder = nullptr;
    KelvraTextLabel* m_cachedNote = nullptr;
    KelvraCompactSecondaryButton* m_recheck = nullptr;
    KelvraRegionTileList* m_tileList = nullptr;
    QPointer<QMessageBox> m_alert;
};

} // namespace kelvra
