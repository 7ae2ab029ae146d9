#pragma once
// The in-window confirmation before an irreversible action: a dark scrim over the whole
// window and, centred on it, a card with the title, the message (none when empty), the
// confirm button (destructive or primary, with a loading state) and the cancel button.
// While `loading`, neither the scrim nor the cancel button dismisses and the confirm button
// is disabled; with `dismissEnabled` false the scrim ignores taps and the cancel button is
// disabled. The caller owns whether it is shown and its loading state. While it shows, Tab
// goes round its two buttons only, and Return presses the confirm button, or the cancel
// button when the action is destructive.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kelvra {

class KelvraFocusScope;
class KelvraLoadingButton;
class KelvraSecondaryButton;
class KelvraTextLabel;

class KelvraConfirmDialog : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool loading READ isLoading WRITE setLoading)
    Q_PROPERTY(bool dismissEnabled READ isDismissEnabled WRITE setDismissEnabled)

public:
    struct Fields {
        QString title;
        QString message;
        QString confirmTitle;
        QString cancelTitle;
        bool destructive = false;
        bool loading = false;
        std::optional<QString> loadingTitle;
        bool dismissEnabled = true;
        std::function<void()> onDismiss;
        std::function<void()> onConfirm;
    };

    static constexpr qreal scrimOpacity = 0.62;
    static constexpr int cardPadding = 24;
    static constexpr int windowMargin = 28;

    // Lays itself over the whole of `window` (and follows its size); call show() to show it.
    KelvraConfirmDialog(Fields fields, QWidget* window);

    const Fields& fields() const { return m_fields; }
    bool isLoading() const { return m_fields.loading; }
    void setLoading(bool loading);
    bool isDismissEnabled() const { return m_fields.dismissEnabled; }
    void setDismissEnabled(bool dismissEnabled);

    QWidget* card() const { return m_card; }
    KelvraLoadingButton* confirmButton() const { return m_confirm; }
    KelvraSecondaryButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void dismissRequested();
    void confirmRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool onScrim(const QPoint& position) const;
    bool canDismiss() const;
    void dismiss();
    void confirm();
    void refresh();

    Fields m_fields;
    QWidget* m_card;
    KelvraLoadingButton* m_confirm;
    KelvraSecondaryButton* m_cancel;
    KelvraFocusScope* m_focusScope;
    bool m_scrimPressed = false;
};

} // namespace kelvra
