#pragma once
// A screen's toast text: present while a toast should show. The screen sets it; the toast
// clears it again two seconds after each change to a new text.

#include <QObject>
#include <QString>

#include <optional>

namespace kelvra {

class KelvraToastText : public QObject {
    Q_OBJECT

public:
    explicit KelvraToastText(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<QString>& value() const { return m_value; }
    // Setting the text it already holds is no change and tells nobody.
    void setValue(const std::optional<QString>& value);
    void clear() { setValue(std::nullopt); }

Q_SIGNALS:
    void valueChanged();

private:
    std::optional<QString> m_value;
};

} // namespace kelvra
