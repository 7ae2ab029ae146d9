#include "ApplicationLibrary/foundation/ShareButtonCompat.h"

#include "ApplicationLibrary/foundation/SharingServicePicker.h"
#include "Library/core/CancelledError.h"

#include <QPointer>

namespace kelvra {

ShareButtonCompat::ShareButtonCompat(QWidget* label, ShareItemURL itemURL, AlertSink alert, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_itemURL(std::move(itemURL))
    , m_alert(std::move(alert))
{
    setFocusPolicy(Qt::TabFocus);
    if (m_label) {
        m_label->setParent(this);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_label->show();
    }
    m_picker = new SharingServicePicker(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        [[maybe_unused]] auto task = share(QPointer<ShareButtonCompat>(this), m_itemURL, m_alert);
    });
}

bool ShareButtonCompat::sharePresented() const
{
    return m_picker->isPresented();
}

QUrl ShareButtonCompat::shareItemURL() const
{
    return m_picker->item();
}

// The request and the alert slot are copies: the task outlives a press, and maybe the button.
QCoro::Task<void> ShareButtonCompat::share(QPointer<ShareButtonCompat> button, ShareItemURL itemURL, AlertSink alert)
{
    if (!itemURL) {
        co_return;
    }
    std::exception_ptr failure;
    QUrl url;
    try {
        url = co_await itemURL();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!button) {
        co_return;
    }
    if (failure) {
        if (!isCancellation(failure) && alert) {
            alert(AlertState(QStringLiteral("prepare share file"), failure));
        }
        co_return;
    }
    button->m_picker->setItem(url);
    button->m_picker->setPresented(true);
}

QSize ShareButtonCompat::sizeHint() const
{
    return m_label ? m_label->sizeHint() : QSize(16, 16);
}

QSize ShareButtonCompat::minimumSizeHint() const
{
    return m_label ? m_label->minimumSizeHint() : QSize(16, 16);
}

void ShareButtonCompat::paintEvent(QPaintEvent*)
{
}

void ShareButtonCompat::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    if (m_label) {
        m_label->setGeometry(rect());
    }
    m_picker->setGeometry(rect());
}

} // namespace kelvra
