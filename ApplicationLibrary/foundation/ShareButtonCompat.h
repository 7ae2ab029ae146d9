#pragma once
// A button that looks exactly like its label and, when pressed, asks its owner for a file to
// share and opens the share menu for it at the button. Each press makes its own request;
// a request that fails sets the owner's alert ("prepare share file" with the error) and opens
// nothing.

#include "Library/core/AlertState.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QUrl>

#include <functional>

namespace kelvra {

class SharingServicePicker;

// Produces the file to share; called once per press.
using ShareItemURL = std::function<QCoro::Task<QUrl>()>;
// The owner's alert slot.
using AlertSink = std::function<void(AlertState)>;

class ShareButtonCompat : public QAbstractButton {
    Q_OBJECT

public:
    // Takes ownership of `label`.
    ShareButtonCompat(QWidget* label, ShareItemURL itemURL, AlertSink alert, QWidget* parent = nullptr);

    bool sharePresented() const;
    QUrl shareItemURL() const;
    SharingServicePicker* picker() const { return m_picker; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QCoro::Task<void> share(QPointer<ShareButtonCompat> button, ShareItemURL itemURL, AlertSink alert);

    QWidget* m_label = nullptr;
    SharingServicePicker* m_picker = nullptr;
    ShareItemURL m_itemURL;
    AlertSink m_alert;
};

} // namespace kelvra
