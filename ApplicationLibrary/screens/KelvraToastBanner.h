#pragma once
// The toast's banner: the message centred in medium 14 on the glass surface, with rounded
// corners and a thin border. It never takes a click; the toast places and animates it.

#include <QString>
#include <QWidget>

namespace kelvra {

class KelvraTextLabel;

class KelvraToastBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 16;
    static constexpr int verticalPadding = 10;
    static constexpr qreal surfaceRadius = 14;
    static constexpr qreal cornerRadius = 12;

    explicit KelvraToastBanner(const QString& message, QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);
    KelvraTextLabel* messageLabel() const { return m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KelvraTextLabel* m_label;
};

} // namespace kelvra
