#pragma once
// The "Dashboard Items" sheet: one row per card in display order, each with a drag handle
// and a switch (the profile row's switch stays on and cannot be flipped, but the row moves
// like the others), a Reset to the default set and order, and Done (Escape does the same).
// It works on a card configuration of its own; every change is stored the moment it is
// made, and the dashboard reads it again when the sheet closes.

#include "ApplicationLibrary/dashboard/DashboardCard.h"

#include <QWidget>

class QListWidget;
class QPushButton;
class QStackedLayout;

namespace kelvra {

class DashboardCardConfiguration;
class FormSwitch;

class CardManagementSheet : public QWidget {
    Q_OBJECT

public:
    explicit CardManagementSheet(QWidget* parent = nullptr);

    DashboardCardConfiguration* configuration() const { return m_configuration; }
    QListWidget* list() const { return m_list; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* doneButton() const { return m_done; }
    // The switch of a card's row, or null.
    FormSwitch* cardSwitch(DashboardCard card) const;
    bool showsProgress() const;

    void reset();
    void dismiss();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildRows();
    void refreshRows();
    void rowsMoved(int source, int destination);

    DashboardCardConfiguration* m_configuration;
    QStackedLayout* m_stack;
    QWidget* m_loading;
    QListWidget* m_list;
    QPushButton* m_reset;
    QPushButton* m_done;
    bool m_rebuildQueued = false;
};

} // namespace kelvra
