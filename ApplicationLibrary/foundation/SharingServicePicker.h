#pragma once
// Shows the share menu of one file at its own lower-left (in right-to-left layouts
// lower-right) corner: placed over a button with the button's size, so the menu opens below
// the button. Whenever `isPresented` is true and `item` holds a file at the next event-loop
// turn, it opens the menu once and then sets `isPresented` false and `item` empty, so the
// menu never opens twice for one request; closing the menu sets `isPresented` false too.
// It draws nothing and never fails.

#include "ApplicationLibrary/foundation/ShareMenu.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace kelvra {



class SharingServicePicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(QUrl item READ item WRITE setItem NOTIFY itemChanged)

public:
    explicit SharingServicePicker(QWidget* parent = nullptr);

    bool isPresented() const { return m_isPresented; }
    void setPresented(bool presented);
    QUrl item() const { return m_item; }
    void setItem(const QUrl& item);

    // The open menu, or null.
    ShareMenu* menu() const { return m_menu; }

Q_SIGNALS:
    void isPresentedChanged(bool isPresented);
    void itemChanged(const QUrl& item);
    void menuShown(ShareMenu* menu);

private:
    void scheduleUpdate();
    void present();

    bool m_isPresented = false;
    QUrl m_item;
    bool m_updateScheduled = false;
    QPointer<ShareMenu> m_menu;
};

} // namespace kelvra
