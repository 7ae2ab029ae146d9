/*
 * Builds an icon-and-text button that hands its clicks to an installation model. The model is the
 * button's child and is deleted with it; its loading state drives whether the button can be
 * pressed, and its alerts are attached to the button.
 */
#include "ApplicationLibrary/dashboard/InstallExtensionButton.h"

#include "ApplicationLibrary/dashboard/DashboardWords.h"
#include "ApplicationLibrary/foundation/AlertPresenter.h"
#include "ApplicationLibrary/foundation/KelvraIcons.h"

#include <QHBoxLayout>
#include <QLabel>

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
    // Plain text keeps Qt from reading a translated title as rich text.
    text->setTextFormat(Qt::PlainText);
    row->addWidget(image);
    row->addWidget(text);
    return box;
}

} // namespace

InstallExtensionButton::InstallExtensionButton(const QString& title, const QString& action, Install install, Callback callback, QWidget* parent)
    : AccentPlainButton(buttonLabel(title), {}, ButtonRole::none, parent)
    , m_model(new InstallExtensionModel(action, std::move(install), std::move(callback), this))
{
    setAccessibleName(DashboardWords::standard(title));
    AlertPresenter::attach(this, m_model);
    // The model clears its loading state before it awaits the callback, so the button is enabled
    // again while the reload that follows an installation still runs.
    connect(m_model, &BaseViewModel::isLoadingChanged, this, [this] { setEnabled(!m_model->isLoading()); });
    connect(this, &QAbstractButton::clicked, this, [this] { run(); });
}

} // namespace kelvra
