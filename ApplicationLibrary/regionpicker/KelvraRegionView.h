#pragma once
// The region picker (KelvraRegionViewModel): every region as a tile with its quality,
// latency and server load, a button that checks them all again, and the pick. A successful
// pick closes the screen; a failed one says why in an alert and keeps it open.

#include "ApplicationLibrary/catalog/KelvraRegionItem.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionTileList.h"
#include "ApplicationLibrary/regionpicker/KelvraRegionViewModel.h"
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
class KelvraScreenTopBar;
class KelvraTextLabel;
class TunnelControl;

class KelvraRegionView : public QWidget {
    Q_OBJECT

public:
    using Content = KelvraRegionViewModel::Content;

    // `tunnel`: the installed tunnel configuration, absent when none is loaded.
    KelvraRegionView(KelvraStrings strings, KelvraRegionManager& regionManager, TunnelControl* tunnel, std::function<void()> onBack,
        KelvraReconnectHelper::Limits reconnectLimits = {}, QWidget* parent = nullptr);
    ~KelvraRegionView() override;

    KelvraRegionViewModel& viewModel() const { return *m_model; }
    bool selecting() const { return m_model->selecting(); }
    const std::optional<QString>& selectionError() const { return m_model->selectionError(); }
    Content content() const { return m_model->content(); }

    // The tile of a region in view (a long list holds tiles only for the rows in view).
    KelvraRegionTile* tile(const QString& id) const;
    // The tiles in view, in list order.
    QList<KelvraRegionTile*> tiles() const;
    KelvraCompactSecondaryButton* recheckButton() const { return m_recheck; }
    KelvraTextLabel* cachedNote() const { return m_cachedNote; }
    KelvraTextLabel* errorText() const { return m_error; }
    KelvraTextLabel* emptyText() const { return m_empty; }
    QMessageBox* alert() const { return m_alert; }

private:
    QWidget* buildList();
    void refresh();
    void syncTiles();
    void syncTile(qsizetype index);
    KelvraRegionTileList::Row rowOf(const KelvraRegionItem& region) const;
    void closeAfterPick();
    void showSelectionError();

    KelvraStrings m_strings;
    KelvraRegionViewModel* m_model;
    QPointer<KelvraRegionManager> m_manager;
    std::function<void()> m_onBack;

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
