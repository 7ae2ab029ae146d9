/*
 * Draws the account screen from its view model. The constructor builds a signed-in and a
 * signed-out page in one stack; from then on each stateChanged runs refresh, which picks the page,
 * updates the buttons and opens or closes the two confirmations to match the model's flags. The
 * sign-out and delete buttons and the dialogs only call the model, which changes its flags and
 * signals back, so a dialog goes away through refresh and not through its own button handler. The
 * toast overlay must exist before a dialog opens, since opening one raises it.
 */
#include "ApplicationLibrary/screens/KelvraAccountView.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraConfirmDialog.h"
#include "ApplicationLibrary/foundation/KelvraInfoCard.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextButton.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraAccountViewModel.h"
#include "ApplicationLibrary/screens/KelvraParagraph.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelvra {

// onBack is copied into the model, which runs it after a sign-out or a deletion, and is moved into
// the top bar only later; moving it first would leave the model without a usable callback.
KelvraAccountView::KelvraAccountView(const KelvraStrings& strings, KelvraLanguage, KelvraAccountStore& accountStore,
                                     std::function<void()> onBack, std::function<void()> onSignIn, QWidget* parent,
                                     KelvraDelayScheduler toastScheduler)
    : QWidget(parent)
    , m_model(new KelvraAccountViewModel(strings, accountStore, onBack, this))
    , m_pages(new QStackedWidget)
{
    setObjectName(QStringLiteral("kelvra.account"));
    setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(this);

    // The order fixes the page indexes refresh uses: 0 signed in, 1 signed out. buildSignedIn also
    // creates the widgets refresh writes to, so it must run first.
    m_pages->addWidget(new KelvraScrollArea(buildSignedIn()));
    m_pages->addWidget(new KelvraScrollArea(buildSignedOut(std::move(onSignIn))));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new KelvraScreenTopBar(strings.accountTitle, std::move(onBack)));
    layout->addWidget(m_pages, 1);

    connect(m_model, &KelvraAccountViewModel::stateChanged, this, &KelvraAccountView::refresh);
    m_toastOverlay = kelvraToast(this, m_model->toast(), std::move(toastScheduler));
    refresh();
}

// Creates the e-mail card empty and keeps pointers to it and to both buttons, because refresh
// fills and enables them from the model.
QWidget* KelvraAccountView::buildSignedIn()
{
    const KelvraAuthStrings& auth = m_model->strings().auth;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(signedInSpacing);
    m_email = new KelvraInfoCard(m_model->strings().accountEmail, {});
    m_email->setObjectName(QStringLiteral("kelvra.account.email"));
    m_signOut = new KelvraSecondaryButton(auth.signOut, true, [this] { m_model->requestSignOut(); });
    m_signOut->setObjectName(QStringLiteral("kelvra.account.signOut"));
    m_delete = new KelvraLoadingDestructiveButton(auth.deleteAccount, auth.deletingAccount, false, true,
                                                  [this] { m_model->requestDeleteAccount(); });
    m_delete->setObjectName(QStringLiteral("kelvra.account.delete"));
    column->addWidget(m_email);
    column->addWidget(m_signOut);
    // Adds to the column's spacing: 12 + 20 sets the delete button 32 pixels below sign-out.
    column->addSpacing(deleteExtraSpace);
    column->addWidget(m_delete);
    column->addStretch(1);
    return page;
}

// Keeps no pointers: refresh changes nothing on this page, it only shows or hides it.
QWidget* KelvraAccountView::buildSignedOut(std::function<void()> onSignIn)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(inset);
    auto* prompt = kelvraParagraph(m_model->strings().accountSignInPrompt, KelvraTypography::bodyXLarge(),
                                   KelvraColors::textSecondary());
    prompt->setObjectName(QStringLiteral("kelvra.account.signInPrompt"));
    auto* signIn = new KelvraPrimaryButton(m_model->strings().auth.signIn, true, std::move(onSignIn));
    signIn->setObjectName(QStringLiteral("kelvra.account.signIn"));
    column->addWidget(prompt);
    column->addWidget(signIn);
    column->addStretch(1);
    return page;
}

// Can run any number of times for the same state. The signed-in widgets are updated even while the
// other page shows, so they are current when the stack switches back.
void KelvraAccountView::refresh()
{
    m_pages->setCurrentIndex(m_model->signedIn() ? 0 : 1);
    m_email->setValue(m_model->email());
    m_signOut->setEnabled(m_model->canSignOut());
    m_delete->setLoading(m_model->deletingAccount());
    // Only a running sign-out disables this button; during a deletion it shows its loading state
    // instead, while the sign-out button is disabled by either.
    m_delete->setEnabled(!m_model->signingOut());
    refreshSignOutDialog();
    refreshDeleteDialog();
}

// Three cases: flag off closes an open dialog, flag on with a dialog leaves it as it is, flag on
// without one creates it.
void KelvraAccountView::refreshSignOutDialog()
{
    if (!m_model->showSignOutDialog()) {
        if (m_signOutDialog) {
            // The dialog's own button may be what asked for this.
            m_signOutDialog->hide();
            m_signOutDialog->deleteLater();
            // Cleared by hand because the QPointer turns null only when the deferred deletion
            // runs; until then a new request would find the hidden dialog and open nothing.
            m_signOutDialog = nullptr;
        }
        return;
    }
    if (m_signOutDialog) {
        return;
    }
    const KelvraAuthStrings& auth = m_model->strings().auth;
    // The same dark confirmation over the screen as the account deletion's.
    m_signOutDialog = new KelvraConfirmDialog(
        {
            .title = auth.signOutTitle,
            .message = auth.signOutMessage,
            .confirmTitle = auth.signOutConfirm,
            .cancelTitle = auth.cancel,
            .destructive = true,
            .onDismiss = [this] { m_model->cancelSignOut(); },
            .onConfirm = [this] { m_model->confirmSignOut(); },
        },
        this);
    m_signOutDialog->setObjectName(QStringLiteral("kelvra.account.signOutDialog"));
    m_signOutDialog->confirmButton()->button()->setObjectName(QStringLiteral("kelvra.account.signOutConfirm"));
    m_signOutDialog->cancelButton()->setObjectName(QStringLiteral("kelvra.account.signOutCancel"));
    m_signOutDialog->show();
    // The new dialog is a later child and so lies above the overlay until this call.
    m_toastOverlay->raise();
}

// Works as refreshSignOutDialog does, except that an open dialog is also given the model's current
// deletion state.
void KelvraAccountView::refreshDeleteDialog()
{
    if (!m_model->showDeleteAccountDialog()) {
        if (m_deleteDialog) {
            // The dialog's own button may be what asked for this.
            m_deleteDialog->hide();
            m_deleteDialog->deleteLater();
            m_deleteDialog = nullptr;
        }
        return;
    }
    if (m_deleteDialog) {
        m_deleteDialog->setLoading(m_model->deletingAccount());
        m_deleteDialog->setDismissEnabled(!m_model->deletingAccount());
        return;
    }
    const KelvraAuthStrings& auth = m_model->strings().auth;
    m_deleteDialog = new KelvraConfirmDialog(
        {
            .title = auth.deleteAccountTitle,
            .message = auth.deleteAccountMessage,
            .confirmTitle = auth.deleteAccountConfirm,
            .cancelTitle = auth.cancel,
            .destructive = true,
            .loading = m_model->deletingAccount(),
            .loadingTitle = auth.deletingAccount,
            .dismissEnabled = !m_model->deletingAccount(),
            .onDismiss = [this] { m_model->dismissDeleteAccount(); },
            .onConfirm = [this] { m_model->confirmDeleteAccount(); },
        },
        this);
    m_deleteDialog->setObjectName(QStringLiteral("kelvra.account.deleteDialog"));
    m_deleteDialog->show();
    // The toast lies above everything, the confirmation included.
    m_toastOverlay->raise();
}

} // namespace kelvra
