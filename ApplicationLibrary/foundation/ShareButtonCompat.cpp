/*
 * A click starts the ShareItemRequest, and its ready signal brings the file to present(), which
 * passes it to the picker. Label and picker are both stretched over the whole button, so the label
 * gives the looks and the picker the place where the menu opens.
 */
#include "ApplicationLibrary/foundation/ShareButtonCompat.h"

#include "ApplicationLibrary/foundation/SharingServicePicker.h"

namespace kelvra {

ShareButtonCompat::ShareButtonCompat(QWidget* label, ShareItemURL itemURL, AlertSink alert, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_request(new ShareItemRequest(std::move(itemURL), std::move(alert), this))
{
    setFocusPolicy(Qt::TabFocus);
    if (m_label) {
        m_label->setParent(this);
        // Lets presses on the label reach the button beneath it.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Changing the parent hides a widget, so the label has to be shown again.
        m_label->show();
    }
    m_picker = new SharingServicePicker(this);
    connect(this, &QAbstractButton::clicked, m_request, &ShareItemRequest::request);
    connect(m_request, &ShareItemRequest::ready, this, &ShareButtonCompat::present);
}

bool ShareButtonCompat::sharePresented() const
{
    return m_picker->isPresented();
}

QUrl ShareButtonCompat::shareItemURL() const
{
    return m_picker->item();
}

void ShareButtonCompat::present(const QUrl& url)
{
    // Both changes fall in one event-loop turn, so the picker answers them with a single menu.
    m_picker->setItem(url);
    m_picker->setPresented(true);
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
