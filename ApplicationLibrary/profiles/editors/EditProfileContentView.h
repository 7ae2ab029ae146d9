#pragma once
// A profile's configuration text in an editor: progress while it loads (the load starts when
// the view is first shown), then the editor the owner's factory makes (or the plain fallback),
// editable or read-only. A read-only view offers Copy (plain text), an editable one Save
// (enabled once the text changed). Titled "Edit Content", or "View Content" when read-only.
// Every change of the shown text marks the model changed and restarts its check.

#include "ApplicationLibrary/profiles/editors/EditProfileContentContext.h"
#include "ApplicationLibrary/profiles/editors/ProfileEditorKey.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QAction;
class QStackedWidget;
class QToolButton;

namespace kelvra {

class ActionRun;
class AlertPresenter;
class EditProfileContentViewModel;

class EditProfileContentView : public QWidget {
    Q_OBJECT

public:
    using Context = EditProfileContentContext;

    EditProfileContentView(std::optional<Context> context, ProfileEditorFactory editorFactory = {}, QWidget* parent = nullptr);

    EditProfileContentViewModel* viewModel() const;
    bool readOnly() const { return m_readOnly; }
    // The one toolbar action: Save, or Copy when read-only.
    QAction* primaryAction() const { return m_action; }
    // The editor shown once loaded, or null while loading.
    QWidget* editor() const { return m_editor; }
    AlertPresenter* alertPresenter() const { return m_alerts; }

    static QString title(bool readOnly);
    // Puts the whole text on the clipboard as plain text.
    void copyContent();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startLoading();
    void showState();
    void buildEditor();

    QPointer<EditProfileContentViewModel> m_viewModel;
    ProfileEditorFactory m_factory;
    bool m_readOnly = false;
    ActionRun* m_load;
    QAction* m_action = nullptr;
    QToolButton* m_button = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_progress = nullptr;
    QPointer<QWidget> m_editor;
    AlertPresenter* m_alerts = nullptr;
};

} // namespace kelvra
