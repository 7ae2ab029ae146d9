#pragma once
// A window-modal sheet of exactly 560 by 680 pixels on the product's background, whatever
// its content's own size: the content gets the full width and, when it does not expand
// vertically, sits at the top. It opens with the focus on itself, not on a control.

#include <QDialog>

namespace kelvra {

class KelvraSizedSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize sheetSize {560, 680};

    // Takes ownership of `content`; `parent` is the window the sheet belongs to.
    KelvraSizedSheet(QWidget* content, QWidget* parent);

    QWidget* content() const { return m_content; }

    // Opens `content` in a new sheet over `parent`'s window; the sheet deletes itself when
    // closed.
    static KelvraSizedSheet* present(QWidget* content, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeContent();

    QWidget* m_content;
};

} // namespace kelvra
