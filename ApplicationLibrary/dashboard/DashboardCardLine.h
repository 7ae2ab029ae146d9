#pragma once
// A label-and-value line of a dashboard card: the label in the secondary colour on the
// leading side, the value at the trailing edge. Both are shown as given.

#include <QString>
#include <QWidget>

class QLabel;

namespace kelvra {

class DashboardCardLine : public QWidget {
    Q_OBJECT

public:
    DashboardCardLine(const QString& label, const QString& value, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    QLabel* valueLabel() const { return m_value; }

private:
    QLabel* m_value;
};

} // namespace kelvra
