#pragma once
// One row of the profile picker: the selection mark (a drag handle in edit mode), the
// profile's name as stored and its details, and at the end the row menu ("Edit", "Update"
// for a remote profile, "Share" with the share actions) or, in edit mode, the delete
// control. Outside edit mode a press on the row selects the profile. While an update runs
// the row ignores presses and shows a progress indicator in place of the menu. The row is a
// drag source (its id as decimal text) and a drop target; what a drop does is the picker's.

#include "ApplicationLibrary/dashboard/ProfileShareState.h"
#include "Library/storage/ProfilePreview.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QToolButton;

namespace kelvra {

class ActionRun;
class KelvraActivitySpinner;
class ProfileSharePresenter;

class ProfilePickerRow : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onSelect;
        std::function<void()> onEdit;
        std::function<QCoro::Task<void>()> onUpdate;
        std::function<void()> onDelete;
        // The drop of texts on this row; true when taken.
        std::function<bool(const QStringList&)> onDrop;
    };

    static constexpr int markWidth = 16;
    static constexpr int defaultWidth = 400;

    ProfilePickerRow(ProfilePreview profile, bool isSelected, bool isEditing, ProfileShareState::AlertSink alert, Actions actions,
        QWidget* parent = nullptr);

    const ProfilePreview& profile() const { return m_profile; }
    bool isUpdating() const { return m_isUpdating; }
    ProfileShareState* sharing() const { return m_sharing; }
    ProfileSharePresenter* sharePresenter() const { return m_presenter; }
    // The row menu, made for each opening; null in edit mode.
    QMenu* menu() const { return m_menu; }
    // Opens the row menu below its button.
    void openMenu();
    // The update item's action.
    void startUpdate();

    // What the sheet shows under the pointer while a row is dragged: the handle, the name
    // and details of `profile`, `width` wide on a rounded background.
    static QPixmap dragPreview(const ProfilePreview& profile, int width, const QWidget* style);

Q_SIGNALS:
    void isUpdatingChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setUpdating(bool updating);
    void fillMenu();
    void startDrag();

    ProfilePreview m_profile;
    bool m_isSelected;
    bool m_isEditing;
    Actions m_actions;
    bool m_isUpdating = false;
    ProfileShareState* m_sharing;
    ActionRun* m_update;
    ProfileSharePresenter* m_presenter = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    KelvraActivitySpinner* m_spinner = nullptr;
    QPoint m_pressPosition;
    bool m_pressed = false;
};

} // namespace kelvra
