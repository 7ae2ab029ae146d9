#pragma once
// The "Core" settings page (CoreViewModel): a progress indicator until the version is known,
// then the version and working-directory size rows, the deprecated-warnings switch of beta
// builds, and the working directory's Open and Destroy buttons. The size is measured again
// whenever the page comes back on screen or the program becomes active while loaded.

#include "ApplicationLibrary/foundation/GroupedForm.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class CoreViewModel;
class TunnelControl;

class CoreView : public QWidget {
    Q_OBJECT

public:
    explicit CoreView(TunnelControl& tunnel, QWidget* parent = nullptr);
    // Takes ownership of `model`.
    explicit CoreView(CoreViewModel* model, QWidget* parent = nullptr);

    CoreViewModel* model() const { return m_model; }
    GroupedForm* form() const { return m_form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState();
    void buildForm();
    QWidget* sizeRow();

    CoreViewModel* m_model;
    QStackedLayout* m_stack = nullptr;
    QPointer<GroupedForm> m_form;
    bool m_shownOnce = false;
};

} // namespace kelvra
