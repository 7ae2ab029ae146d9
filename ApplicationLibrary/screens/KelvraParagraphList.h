#pragma once
// A long column of plain-text paragraphs inside a screen's scroll view, laid out lazily:
// paragraphs are measured a batch at a time as the event loop allows and only those in view
// are painted, so texts of many pages open at once. The list never scrolls by itself; it
// grows to its content's height as the batches come in. Paragraphs can be selected and
// copied (the copy joins them with an empty line).

#include <QListView>
#include <QStringList>

class QStringListModel;

namespace kelvra {

class KelvraParagraphList : public QListView {
    Q_OBJECT

public:
    static constexpr int paragraphSpacing = 16;
    static constexpr int layoutBatch = 64;

    explicit KelvraParagraphList(QWidget* parent = nullptr);

    void setParagraphs(const QStringList& paragraphs);
    QStringList paragraphs() const;
    // The selected paragraphs in list order.
    QStringList selectedParagraphs() const;
    void copySelection() const;
    // Whether every paragraph has been measured. Until then nothing is painted: the view
    // draws only once its last batch is in.
    bool isLaidOut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringListModel* m_model;
    int m_contentHeight = 0;
};

} // namespace kelvra
