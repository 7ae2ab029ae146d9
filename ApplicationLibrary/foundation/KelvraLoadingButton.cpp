/*
 * Wraps a text button and a progress line in one widget and keeps both in step with the loading
 * flag. Every setter stores its value and calls refresh, the one place that updates the children.
 * The subclasses only supply the button.
 */
#include "ApplicationLibrary/foundation/KelvraLoadingButton.h"

#include "ApplicationLibrary/foundation/KelvraProgressLine.h"

#include <QVBoxLayout>

namespace kelvra {

KelvraLoadingButton::KelvraLoadingButton(KelvraTextButton* button, const QString& title, const QString& loadingTitle,
                                         bool loading, bool enabled, QWidget* parent)
    : QWidget(parent)
    , m_button(button)
    , m_progressLine(new KelvraProgressLine(this))
    , m_title(title)
    , m_loadingTitle(loadingTitle)
    , m_loading(loading)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(progressSpacing);
    // The layout makes this widget the parent of the button, which came in without one.
    layout->addWidget(m_button);
    layout->addWidget(m_progressLine);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // This sets the wrapper, while refresh sets the inner button. Qt enables a child only if its
    // parent is enabled too, so with `enabled` false the button stays disabled even when refresh
    // enables it after loading.
    setEnabled(enabled);
    refresh();
}

void KelvraLoadingButton::setTitle(const QString& title)
{
    m_title = title;
    refresh();
}

void KelvraLoadingButton::setLoadingTitle(const QString& loadingTitle)
{
    m_loadingTitle = loadingTitle;
    refresh();
}

void KelvraLoadingButton::setLoading(bool loading)
{
    m_loading = loading;
    refresh();
}

void KelvraLoadingButton::refresh()
{
    m_button->setTitle(m_loading ? m_loadingTitle : m_title);
    m_button->setEnabled(!m_loading);
    // A hidden line takes no room in the layout, so the widget is shorter when it is not loading.
    m_progressLine->setVisible(m_loading);
}

// The button starts with the normal title; refresh in the base constructor replaces it if
// `loading` is already true.
KelvraLoadingPrimaryButton::KelvraLoadingPrimaryButton(const QString& title, const QString& loadingTitle, bool loading,
                                                       bool enabled, std::function<void()> action, QWidget* parent)
    : KelvraLoadingButton(new KelvraPrimaryButton(title, true, std::move(action)), title, loadingTitle, loading, enabled,
                          parent)
{
}

KelvraLoadingDestructiveButton::KelvraLoadingDestructiveButton(const QString& title, const QString& loadingTitle,
                                                               bool loading, bool enabled, std::function<void()> action,
                                                               QWidget* parent)
    : KelvraLoadingButton(new KelvraDestructiveButton(title, true, std::move(action)), title, loadingTitle, loading,
                          enabled, parent)
{
}

} // namespace kelvra
