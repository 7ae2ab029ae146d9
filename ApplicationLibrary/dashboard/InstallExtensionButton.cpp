#include "ApplicationLibrary/dashboard/InstallExtensionButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/BaseViewModel.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace kelvra {

namespace {

QWidget* buttonLabel(const QString& title)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* image = new QLabel;
    image->setPixmap(KelvraIcons::tintedPixmap(QStringLiteral("lock.doc.fill"), box->palette().color(QPalette::Highlight),
        QSize(16, 16), box->devicePixelRatioF()));
    auto* text = new QLabel(DashboardWords::standard(title));
    text->setTextFormat(Qt::PlainText);
    row->addWidget(image);
    row->addWidget(text);
    return box;
}

} // namespace

InstallExtensionButton::InstallExtensionButton(const QString& title, const QString& action, Install install, Callback callback, QWidget* parent)
    : AccentPlainButton(buttonLabel(title), {}, ButtonRole::none, parent)
    , m_action(action)
    , m_install(std::move(install))
    , m_callback(std::move(callback))
    , m_alerts(new BaseViewModel(this))
{
    setAccessibleName(DashboardWords::standard(title));
    AlertPresenter::attach(this, m_alerts);
    connect(this, &QAbstractButton::clicked, this, [this] { run(); });
}

QCoro::Task<void> InstallExtensionButton::run()
{
    QPointer<InstallExtensionButton> self(this);
    // The callables live in this frame: a coroutine lambda's captures belong to its closure, and
    // the page reload that a finished installation causes deletes this button, and its members,
    // while they still run.
    const Install install = m_install;
    const Callback callback = m_callback;
    setEnabled(false);
    std::optional<QString> notice;
    try {
        notice = co_await install();
    } catch (...) {
        if (self) {
            setEnabled(true);
            m_alerts->presentError(std::current_exception(), m_action);
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    setEnabled(true);
    if (notice) {
        m_alerts->setAlert(AlertState::fromErrorMessage(*notice));
    }
    if (callback) {
        co_await callback();
    }
}

} // namespace kelvra
