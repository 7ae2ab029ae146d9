#pragma once
// Paints one row of the connections page as a card: the headline with the state word in
// its colour, and below it the columns of ConnectionRowTexts in the system fixed font at the
// caption size (the first column in the application font). Every text is drawn as plain
// text, cut with an ellipsis where the row is too narrow.

#include <QFont>
#include <QStyledItemDelegate>

namespace kelvra {

struct ConnectionRowTexts;

class ConnectionRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int lineGap = 4;
    static constexpr int columnSpacing = 8;
    // Space between two cards of the list.
    static constexpr int cardSpacing = 8;

    explicit ConnectionRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont headlineFont();
    static QFont monospacedFont();
    static QFont columnAFont();

private:
    void paintTexts(QPainter* painter, const QRect& content, const ConnectionRowTexts& texts, const QStyleOptionViewItem& option) const;
};

} // namespace kelvra
