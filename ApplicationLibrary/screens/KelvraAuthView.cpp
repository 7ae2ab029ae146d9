/*
 * Draws the sign-in by e-mailed code as one form in two stages. While the model's showsCodeEntry
 * is false, only the address field, its button and a possible error show; once it is true, the
 * hint, the code field and the confirm button appear too. Typed text goes from the fields into the
 * model, the buttons and Return call it, and each stateChanged runs refresh. refresh never writes
 * the fields' text, so it doesn't disturb what the user is typing.
 */
#include "ApplicationLibrary/screens/KelvraAuthView.h"

#include "ApplicationLibrary/foundation/background/KelvraAppBackground.h"
#include "ApplicationLibrary/foundation/KelvraColors.h"
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"
#include "ApplicationLibrary/foundation/KelvraScrollArea.h"
#include "ApplicationLibrary/foundation/KelvraTextLabel.h"
#include "ApplicationLibrary/foundation/KelvraTypography.h"
#include "ApplicationLibrary/screens/KelvraAuthViewModel.h"
#include "ApplicationLibrary/screens/KelvraParagraph.h"
#include "ApplicationLibrary/screens/KelvraScreenTopBar.h"
#include "ApplicationLibrary/screens/KelvraTextField.h"
#include "ApplicationLibrary/screens/KelvraToastText.h"

#include <QVBoxLayout>

namespace kelvra {

namespace {

// Returns the label so that it can be named inside the constructor's initializer list.
KelvraTextLabel* named(KelvraTextLabel* label, const QString& name)
{
    label->setObjectName(name);
    return label;
}

} // namespace

// onSignedIn goes to the model, onBack only to the top bar.
KelvraAuthView::KelvraAuthView(const KelvraStrings& strings, KelvraAccountStore& accountStore, std::function<void()> onBack,
                               std::function<void()> onSignedIn, QWidget* parent, KelvraDelayScheduler toastScheduler)
    : QWidget(parent)
    , m_model(new KelvraAuthViewModel(strings, accountStore, std::move(onSignedIn), this))
    , m_email(new KelvraTextField(strings.auth.email))
    , m_request(new KelvraLoadingPrimaryButton(strings.auth.getCode, strings.auth.sendingCode, false, false,
                                               [this] { m_model->requestCode(); }))
    , m_hint(named(kelvraParagraph(strings.auth.existingCodeHint, KelvraTypography::body(), KelvraColors::textPrimary()),
                   QStringLiteral("kelvra.auth.codeHint")))
    , m_code(new KelvraTextField(strings.auth.enterCode))
    , m_confirm(new KelvraLoadingPrimaryButton(strings.auth.confirm, strings.auth.verifyingCode, false, false,
                                               [this] { m_model->verifyCode(); }))
    , m_error(named(kelvraParagraph({}, KelvraTypography::body(), KelvraColors::error()), QStringLiteral("kelvra.auth.error")))
{
    setObjectName(QStringLiteral("kelvra.auth"));
    setFont(KelvraTypography::bodyLarge());
    KelvraAppBackground::attach(this);

    m_email->setObjectName(QStringLiteral("kelvra.auth.email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_request->setObjectName(QStringLiteral("kelvra.auth.requestCode"));
    m_code->setObjectName(QStringLiteral("kelvra.auth.code"));
    m_code->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    m_confirm->setObjectName(QStringLiteral("kelvra.auth.confirm"));
    // textEdited fires for the user's edits only, not for text set by code, so a setText on a
    // field wouldn't reach the model.
    connect(m_email, &QLineEdit::textEdited, m_model, &KelvraAuthViewModel::setEmail);
    connect(m_code, &QLineEdit::textEdited, m_model, &KelvraAuthViewModel::setCode);
    // Return in a field presses the button next to it, as a form would.
    connect(m_email, &QLineEdit::returnPressed, this, [this] { m_model->requestCode(); });
    connect(m_code, &QLineEdit::returnPressed, this, [this] { m_model->verifyCode(); });

    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    // The list type is spelled out because the items have different widget classes, from which no
    // common type would be deduced. Hidden items take no room in the layout, so the first stage
    // shows no gaps.
    for (QWidget* item : std::initializer_list<QWidget*> {m_email, m_request, m_hint, m_code, m_confirm, m_error}) {
        column->addWidget(item);
    }
    // Takes the spare height, so the form stays at the top whichever items show.
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new KelvraScreenTopBar(strings.auth.signIn, std::move(onBack)));
    layout->addWidget(new KelvraScrollArea(form), 1);

    connect(m_model, &KelvraAuthViewModel::stateChanged, this, &KelvraAuthView::refresh);
    kelvraToast(this, m_model->toast(), std::move(toastScheduler));
    refresh();
}

void KelvraAuthView::refresh()
{
    const KelvraAuthViewModel& model = *m_model;
    // Both fields are locked during either call, so neither the address nor the code can be edited
    // while the model works.
    const bool busy = model.sendingCode() || model.verifyingCode();
    m_email->setEnabled(!busy);
    m_code->setEnabled(!busy);

    // The same button serves both stages: it asks for the first code, then for a new one.
    m_request->setTitle(model.showsCodeEntry() ? model.strings().auth.requestNewCode : model.strings().auth.getCode);
    m_request->setLoading(model.sendingCode());
    m_request->setEnabled(model.canRequestCode());

    m_hint->setVisible(model.showsCodeEntry());
    m_code->setVisible(model.showsCodeEntry());
    m_confirm->setVisible(model.showsCodeEntry());
    m_confirm->setLoading(model.verifyingCode());
    m_confirm->setEnabled(model.canVerify());

    // The error is optional: without one the label is emptied and hidden, so an old message can't
    // linger.
    m_error->setText(model.error().value_or(QString()));
    m_error->setVisible(model.error().has_value());
}

} // namespace kelvra
