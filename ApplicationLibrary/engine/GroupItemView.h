#pragma once
// One member outbound of an expanded group, as a card (the card surface of the dashboard's
// cards, painted by the card itself): its tag and type on the leading side,
// a check mark when it is the group's selection and its delay in the delay colour on the
// trailing side. The whole card is the button; what a tap does is the section's to decide.

#include "Library/tunnel/OutboundGroup.h"

#include <QAbstractButton>

namespace kelvra {

class GroupItemView : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int lineGap = 8;

    explicit GroupItemView(QString itemTag, QWidget* parent = nullptr);

    const QString& itemTag() const { return m_itemTag; }
    // What the card shows; a member missing from the group shows nothing.
    void display(const std::optional<OutboundGroupItem>& item, bool selected);
    bool selected() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont captionFont();

    QString m_itemTag;
    std::optional<OutboundGroupItem> m_item;
    bool m_selected = false;
};

} // namespace kelvra
