#pragma once
// The content of an editor window of the editor window group: one profile's configuration
// text (EditProfileContentView with the profile editor factory), Save on Ctrl+S, and a close
// that never loses changes: a close with unsaved changes is refused and "Unsaved Changes"
// opens on the next event-loop turn (Don't Save, Cancel, Save); Escape asks the same way. A
// read-only window closes without asking. A window opened without a context closes itself.

#include "ApplicationLibrary/profiles/editors/EditProfileContentContext.h"
#include "ApplicationLibrary/profiles/editors/ProfileEditorKey.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

#include <QMessageBox>

namespace kelvra {

class ActionRun;
class EditProfileContentView;
class EditProfileContentViewModel;

class EditProfileContentWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumContentSize { 600, 400 };
    static constexpr QSize defaultContentSize { 700, 500 };
    static inline const QString groupName = QStringLiteral("editProfileContent");

    explicit EditProfileContentWindow(std::optional<EditProfileContentContext> context,
                                      ProfileEditorFactory editorFactory = {}, QWidget* parent = nullptr);

    EditProfileContentView* contentView() const { return m_view; }
    EditProfileContentViewModel* viewModel() const;
    bool readOnly() const { return m_readOnly; }
    // The open "Unsaved Changes" box, or null.
    QMessageBox* discardAlert() const { return m_discardAlert; }

    // Escape: closes at once when nothing is to lose, else asks.
    void requestClose();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showDiscardAlert();
    void discardAndClose();
    void saveAndClose();
    void saveEnded();

    std::optional<EditProfileContentContext> m_context;
    bool m_readOnly = false;
    bool m_allowClose = false;
    ActionRun* m_save;
    EditProfileContentView* m_view = nullptr;
    QPointer<QMessageBox> m_discardAlert;
};

} // namespace kelvra
