#pragma once
// The on/off switch of the engine screens' forms: a rounded track with a round knob, in the
// palette's highlight colour when on. Clicking anywhere on it or pressing Space flips it.

#include <QAbstractButton>

#include <functional>

namespace kelvra {

class FormSwitch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize switchSize {36, 20};

    explicit FormSwitch(QWidget* parent = nullptr);

    // A switch showing `on` that calls `onUserChange` with the new value for the user's
    // clicks only, never for the value it was built with.
    static FormSwitch* forUserChanges(bool on, const QString& name, std::function<void(bool)> onUserChange);

    QSize sizeHint() const override { return switchSize; }
    QSize minimumSizeHint() const override { return switchSize; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kelvra
