#pragma once
// The devices screen: how many of the account's device places are used and free, the
// installations signed in to the account (this one first and marked), and disconnection of
// any other one after a confirmation. Signed out, it asks the user to sign in. Everything
// shown comes from the account store; the screen stores nothing.

#include "ApplicationLibrary/account/KelvraAccountDevice.h"
#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraToast.h"

#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QVBoxLayout;

namespace kelvra {

class KelvraAccountStore;
class KelvraDevicesViewModel;
class KelvraTextButton;
class KelvraTextLabel;

class KelvraDevicesView : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalInset = 20;
    static constexpr int verticalInset = 16;
    static constexpr int spacing = 12;
    static constexpr int progressHeight = 96;

    KelvraDevicesView(const KelvraStrings& strings, KelvraLanguage language, KelvraAccountStore& accountStore,
                      std::function<void()> onBack, std::function<void()> onSignIn, QWidget* parent = nullptr,
                      KelvraDelayScheduler toastScheduler = {});

    KelvraDevicesViewModel* model() const { return m_model; }
    // The confirmation while one is open.
    KelvraConfirmDialog* confirmDialog() const { return m_dialog; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildSignedIn();
    QWidget* buildSignedOut(std::function<void()> onSignIn);
    QWidget* buildCounts();
    QWidget* buildRow(const KelvraAccountDevice& device);
    void refresh();
    void refreshList();
    void refreshDialog();

    KelvraStrings m_strings;
    KelvraDevicesViewModel* m_model;
    QStackedWidget* m_pages;
    KelvraTextLabel* m_description = nullptr;
    KelvraTextLabel* m_occupied = nullptr;
    KelvraTextLabel* m_available = nullptr;
    KelvraTextLabel* m_limit = nullptr;
    KelvraTextButton* m_refresh = nullptr;
    QWidget* m_progress = nullptr;
    KelvraTextLabel* m_empty = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    KelvraTextLabel* m_loadFailed = nullptr;
    QList<KelvraAccountDevice> m_shownDevices;
    QPointer<KelvraConfirmDialog> m_dialog;
    QWidget* m_toastOverlay = nullptr;
};

} // namespace kelvra
