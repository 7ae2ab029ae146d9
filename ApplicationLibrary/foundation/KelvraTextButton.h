#pragma once
// The product's text buttons: the title alone, centred across the full width at a fixed
// height, with no fill or border. A disabled button keeps its size, shows its title in
// `textTertiary` and ignores clicks.
//
//   button                         text style   enabled colour   height
//   KelvraPrimaryButton            rowTitle     accent           52
//   KelvraSecondaryButton          button       textSecondary    52
//   KelvraCompactSecondaryButton   bodyStrong   textPrimary      44
//   KelvraDestructiveButton        button       error            52

#include "ApplicationLibrary/foundation/KelvraHitAreaButton.h"
#include "ApplicationLibrary/foundation/KelvraTextStyle.h"

#include <QColor>

#include <functional>

namespace kelvra {

class KelvraTextButton : public KelvraHitAreaButton {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)

public:
    struct Look {
        KelvraTextStyle textStyle;
        QColor enabledColor;
        int height;
    };

    KelvraTextButton(const Look& look, const QString& title, bool enabled, std::function<void()> action,
                     QWidget* parent = nullptr);

    QString title() const { return text(); }
    void setTitle(const QString& title);
    // The colour the title is drawn in now.
    QColor titleColor() const;
    const Look& look() const { return m_look; }
    void setLook(const Look& look);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Look m_look;
};

class KelvraPrimaryButton : public KelvraTextButton {
    Q_OBJECT
public:
    static Look look();
    explicit KelvraPrimaryButton(const QString& title = {}, bool enabled = true, std::function<void()> action = {},
                                 QWidget* parent = nullptr);
};

class KelvraSecondaryButton : public KelvraTextButton {
    Q_OBJECT
public:
    static Look look();
    explicit KelvraSecondaryButton(const QString& title = {}, bool enabled = true, std::function<void()> action = {},
                                   QWidget* parent = nullptr);
};

class KelvraCompactSecondaryButton : public KelvraTextButton {
    Q_OBJECT
public:
    static Look look();
    explicit KelvraCompactSecondaryButton(const QString& title = {}, bool enabled = true,
                                          std::function<void()> action = {}, QWidget* parent = nullptr);
};

class KelvraDestructiveButton : public KelvraTextButton {
    Q_OBJECT
public:
    static Look look();
    explicit KelvraDestructiveButton(const QString& title = {}, bool enabled = true, std::function<void()> action = {},
                                     QWidget* parent = nullptr);
};

} // namespace kelvra
