#pragma once
// The sign-in screen: the e-mail field and the code request button, then, once a code was
// asked for, the hint, the code field and the confirm button; the error line under the form
// and a toast for "code sent" and "signed in". The host supplies the texts, the account
// store, the back action and what happens after a sign-in.

#include "ApplicationLibrary/localization/KelvraStrings.h"
#include "ApplicationLibrary/screens/KelvraToast.h"

#include <QWidget>

#include <functional>

namespace kelvra {

class KelvraAccountStore;
class KelvraAuthViewModel;
class KelvraLoadingPrimaryButton;
class KelvraTextField;
class KelvraTextLabel;

class KelvraAuthView : public QWidget {
    Q_OBJECT

public:
    static constexpr int inset = 24;
    static constexpr int spacing = 16;

    // `toastScheduler` runs the toast's waits (tests pass a clock of their own).
    KelvraAuthView(const KelvraStrings& strings, KelvraAccountStore& accountStore, std::function<void()> onBack,
                   std::function<void()> onSignedIn, QWidget* parent = nullptr, KelvraDelayScheduler toastScheduler = {});

    KelvraAuthViewModel* model() const { return m_model; }

private:
    void refresh();

    KelvraAuthViewModel* m_model;
    KelvraTextField* m_email;
    KelvraLoadingPrimaryButton* m_request;
    KelvraTextLabel* m_hint;
    KelvraTextField* m_code;
    KelvraLoadingPrimaryButton* m_confirm;
    KelvraTextLabel* m_error;
};

} // namespace kelvra
