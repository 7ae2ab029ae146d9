#pragma once
// The per-application rules editor's save header, between the top bar and the scrolling
// column: "Save" and, while the tunnel runs in the tunnel service mode, "Save and apply now"
// (both enabled with unsaved changes in a readable file while nothing runs), the progress
// line while an operation runs, and the error and notice lines. It follows the editor's
// view model by itself.

#include <QWidget>

namespace kelvra {

class KelvraAppFilterEditorViewModel;
class KelvraPrimaryButton;
class KelvraProgressLine;
class KelvraSecondaryButton;
class KelvraTextLabel;

class KelvraAppFilterSaveHeader : public QWidget {
    Q_OBJECT

public:
    explicit KelvraAppFilterSaveHeader(KelvraAppFilterEditorViewModel& model, QWidget* parent = nullptr);

    void refresh();
    void retranslate();

private:
    KelvraAppFilterEditorViewModel& m_model;
    KelvraPrimaryButton* m_save;
    KelvraSecondaryButton* m_saveApply;
    KelvraProgressLine* m_progress;
    KelvraTextLabel* m_error;
    KelvraTextLabel* m_notice;
};

} // namespace kelvra
