#pragma once
// The value text of form rows: plain text in the system fixed font at the caption size,
// aligned to the row's trailing edge, wrapped at the width it gets (inside long words too,
// so a long path or key never overflows), and selectable by mouse and keyboard for copying.
// It grows in height with its wrapped lines and never scrolls by itself.

#include <QTextEdit>

namespace kelvra {

class SelectableValueText : public QTextEdit {
    Q_OBJECT

public:
    explicit SelectableValueText(const QString& value, QWidget* parent = nullptr);

    QString value() const { return m_value; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QTextOption textOption() const;
    void applyTextOption();
    int naturalWidth() const;

    QString m_value;
    mutable int m_cachedWidth = -1;
    mutable int m_cachedHeight = 0;
};

} // namespace kelvra
