/*
 * Declares the widget that shows the view model's state. The view creates the model as its child
 * and doesn't rebuild its pages on a change: refresh rewrites the same widgets, and only the
 * confirmations come and go. Callers supply the back and sign-in actions, and the accessors expose
 * the model and the open dialogs.
 */
#pragma once
// The account screen: the signed-in account's e-mail address with sign-out and account
// deletion, each after a confirmation; signed out, a prompt and a sign-in button. It has no
// entry for the devices.

#include "ApplicationLibrary/localization/KelvraLanguage.h"
#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraToast.h"

#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace kelvra {

class KelvraAccountStore;
class KelvraAccountViewModel;
class KelvraInfoCard;
class KelvraLoadingDestructiveButton;
class KelvraSecondaryButton;

class KelvraAccountView : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 24;
    static constexpr int signedInSpacing = 12;
    static constexpr int deleteExtraSpace = 20;

    KelvraAccountView(const KelvraStrings& strings, KelvraLanguage language, KelvraAccountStore& accountStore,
                      std::function<void()> onBack, std::function<void()> onSignIn, QWidget* parent = nullptr,
                      KelvraDelayScheduler toastScheduler = {});

    KelvraAccountViewModel* model() const { return m_model; }
    // Null unless the confirmation is open, as with deleteDialog.
    KelvraConfirmDialog* signOutDialog() const { return m_signOutDialog; }
    KelvraConfirmDialog* deleteDialog() const { return m_deleteDialog; }

private:
    QWidget* buildSignedIn();
    QWidget* buildSignedOut(std::function<void()> onSignIn);
    void refresh();
    void refreshSignOutDialog();
    void refreshDeleteDialog();

    KelvraAccountViewModel* m_model;
    QStackedWidget* m_pages;
    // This and the two buttons are set by buildSignedIn, so they are null only until the
    // constructor has called it.
    KelvraInfoCard* m_email = nullptr;
    KelvraSecondaryButton* m_signOut = nullptr;
    KelvraLoadingDestructiveButton* m_delete = nullptr;
    // QPointers, so a dialog destroyed by its deferred deletion or in any other way leaves null
    // and not a dangling pointer.
    QPointer<KelvraConfirmDialog> m_signOutDialog;
    QPointer<KelvraConfirmDialog> m_deleteDialog;
    QWidget* m_toastOverlay = nullptr;
};

} // namespace kelvra
