#pragma once
// A button that looks exactly like its label and, when pressed, asks its owner for a file to
// share (through its ShareItemRequest) and opens the share menu for it at the button. A
// request that fails opens nothing.

#include "ApplicationLibrary/foundation/ShareItemRequest.h"

#include <QAbstractButton>
#include <QUrl>

namespace kelvra {

class SharingServicePicker;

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
    void present(const QUrl& url);

    QWidget* m_label = nullptr;
    SharingServicePicker* m_picker = nullptr;
    ShareItemRequest* m_request;
};

} // namespace kelvra
