#pragma once
// A label above its value across the full width (caption in textTertiary, rowTitle in
// textPrimary), padded 4 pixels horizontally and 12 vertically; no fill or border.

#include <QWidget>

namespace kelvra {

class KelvraTextLabel;

class KelvraInfoCard : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(QString value READ value WRITE setValue)

public:
    KelvraInfoCard(const QString& label, const QString& value, QWidget* parent = nullptr);

    QString label() const;
    void setLabel(const QString& label);
    QString value() const;
    void setValue(const QString& value);

    KelvraTextLabel* labelText() const { return m_label; }
    KelvraTextLabel* valueText() const { return m_value; }

private:
    KelvraTextLabel* m_label;
    KelvraTextLabel* m_value;
};

} // namespace kelvra
