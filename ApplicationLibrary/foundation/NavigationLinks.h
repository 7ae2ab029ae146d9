#pragma once
// Links of a navigation stack: a clickable row showing the caller's label and a chevron that
// pushes a page onto the stack it is shown in. `destinationLink` builds its page when it is
// first wanted (the first push, or a look at destination()) and pushes that same page each
// time; `valueLink` pushes a value whose page the destination registered with
// `valueDestination` for the value's type builds.

#include "ApplicationLibrary/foundation/NavigationStackCompat.h"

#include <QAbstractButton>
#include <QVariant>

#include <functional>

namespace kelvra {

class NavigationLink : public QAbstractButton {
    Q_OBJECT

public:
    // Pushes `destination` (kept by the link) when clicked.
    NavigationLink(QWidget* label, QWidget* destination, QWidget* parent = nullptr);
    // Pushes the page `destination` builds, once, at the first click (kept by the link).
    NavigationLink(QWidget* label, std::function<QWidget*()> destination, QWidget* parent = nullptr);
    // Pushes `value` when clicked.
    NavigationLink(QWidget* label, QVariant value, QWidget* parent = nullptr);

    // The page, built now when it was not yet.
    QWidget* destination() const;
    QVariant value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setUp(QWidget* label);
    void follow();
    void adopt(QWidget* destination) const;

    mutable QPointer<QWidget> m_destination;
    mutable std::function<QWidget*()> m_build;
    QVariant m_value;
    QWidget* m_label = nullptr;
};

NavigationLink* destinationLink(const std::function<QWidget*()>& destination, QWidget* label);

template <typename T>
NavigationLink* valueLink(const T& value, QWidget* label)
{
    return new NavigationLink(label, QVariant::fromValue(value));
}

template <typename T>
void valueDestination(QWidget* host, std::function<QWidget*(const T&)> destination)
{
    NavigationStackCompat::registerDestination(host, QMetaType::fromType<T>(),
        [destination = std::move(destination)](const QVariant& value) { return destination(value.value<T>()); });
}

} // namespace kelvra
