#pragma once
// The custom terminal configuration editor page of one appearance: a progress indicator
// while the stored text loads, then the editor the enclosing window installed
// (GhosttyConfigEditorKey) or a plain monospaced one. "Import from File" in the "Others"
// menu and a drop anywhere on the page replace the text with a file's.

#include "ApplicationLibrary/foundation/KelvraBinding.h"
#include "ApplicationLibrary/terminalappearance/EditGhosttyConfigViewModel.h"
#include "ApplicationLibrary/terminalappearance/TerminalAppearanceScheme.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

class QStackedLayout;
class QToolButton;

namespace kelvra {

class EditGhosttyConfigView : public QWidget {
    Q_OBJECT

public:
    using Scheme = TerminalAppearanceScheme;

    // `model` (owned) replaces the standard one (tests).
    explicit EditGhosttyConfigView(Scheme scheme, EditGhosttyConfigViewModel* model = nullptr, QWidget* parent = nullptr);

    EditGhosttyConfigViewModel* model() const { return m_model; }
    QWidget* editor() const { return m_editor; }
    QToolButton* othersMenu() const { return m_others; }
    // The open file dialog, or null.
    QFileDialog* fileDialog() const { return m_dialog; }
    void showFileImporter();

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showEditor();
    QWidget* plainEditor(KelvraBinding<QString> text);

    EditGhosttyConfigViewModel* m_model;
    QStackedLayout* m_stack = nullptr;
    QToolButton* m_others = nullptr;
    QPointer<QWidget> m_editor;
    QPointer<QFileDialog> m_dialog;
    bool m_loadStarted = false;
};

} // namespace kelvra
