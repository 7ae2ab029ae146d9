#pragma once
// The header row of a dashboard card: the card's icon, then its title in the bold headline
// font, 8 points apart. The title is looked up in the word tables by its English text.

#include <QString>
#include <QWidget>

class QLabel;

namespace kelvra {

class DashboardCardHeader : public QWidget {
    Q_OBJECT

public:
    DashboardCardHeader(const QString& icon, const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }

    // The bold headline font of card headers and sheet titles.
    static QFont headlineFont(const QFont& base);

private:
    QLabel* m_title;
};

} // namespace kelvra
