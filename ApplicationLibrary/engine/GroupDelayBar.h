#pragma once
// A collapsed group's members as rows of 10×10 squares in their delay colours, 5 pixels
// apart, with a white 5×5 mark on the group's selection. The section gives the row sizes.

#include "Library/tunnel/OutboundGroup.h"

#include <QWidget>

namespace kelvra {

class GroupDelayBar : public QWidget {
    Q_OBJECT

public:
    static constexpr int square = 10;
    static constexpr int mark = 5;
    static constexpr int spacing = 5;

    explicit GroupDelayBar(QWidget* parent = nullptr);

    void display(const QList<OutboundGroupItem>& items, const QString& selected, const QList<int>& rowSizes);
    const QList<int>& rowSizes() const { return m_rowSizes; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<OutboundGroupItem> m_items;
    QString m_selected;
    QList<int> m_rowSizes;
};

} // namespace kelvra
