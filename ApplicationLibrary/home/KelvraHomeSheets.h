#pragma once
// Presents the home's sheets from the view model's flags: a sheet opens when its flag is
// set and closes when it is cleared. The eleven product screens and the VPN disclosure come
// in a window-modal sheet of 560 by 680, the language picker in one of its own size; each is
// a dialog of the home's window, titled as its screen is, that cannot be resized.
// Closing a sheet with Escape or the window's button only clears its flag (the screen's
// back action does not run). A screen whose area has not given the home a builder shows
// its top bar with the title and the back action only.

#include "ApplicationLibrary/home/KelvraHomeEnvironment.h"
#include "ApplicationLibrary/home/KelvraHomeSheet.h"

#include <QDialog>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>

namespace kelvra {

class KelvraHomeSheets : public QObject {
    Q_OBJECT

public:
    // `host` is the widget whose window the sheets belong to.
    KelvraHomeSheets(KelvraHomeViewModel& model, QWidget& host, QHash<KelvraHomeSheet, KelvraHomeSheetBuilder> builders = {});
    ~KelvraHomeSheets() override;

    // The dialog of `sheet` while it shows.
    QDialog* dialog(KelvraHomeSheet sheet) const { return m_dialogs.value(sheet); }

    // The title of a product screen, for its sheet and for the top bar of a screen shown
    // without its builder.
    static QString title(KelvraHomeSheet sheet, KelvraHomeViewModel& model);
    // The back action of each screen, as its builder should wire it.
    static std::function<void()> backAction(KelvraHomeSheet sheet, KelvraHomeViewModel& model);

private:
    void present(KelvraHomeSheet sheet, bool presented);
    QDialog* build(KelvraHomeSheet sheet);
    QWidget* content(KelvraHomeSheet sheet);
    QWidget* screenFor(KelvraHomeSheet sheet);

    KelvraHomeViewModel& m_model;
    QWidget& m_host;
    QHash<KelvraHomeSheet, KelvraHomeSheetBuilder> m_builders;
    QHash<KelvraHomeSheet, QPointer<QDialog>> m_dialogs;
};

} // namespace kelvra
