#pragma once
// The "Ghostty Configuration" settings page: for the light and the dark appearance a catalog
// theme or the custom configuration text, and the terminal font. It reads the preferences
// each time it comes on screen and pushes the theme picker, the custom configuration editor
// and the font picker onto its navigation stack.

#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/terminalappearance/TerminalAppearanceScheme.h"

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace kelvra {

class FormSection;
class GhosttyConfigurationViewModel;

class GhosttyConfigurationView : public QWidget {
    Q_OBJECT

public:
    // The pages this page pushes, as navigation values.
    enum class Destination { lightTheme, darkTheme, lightCustomConfiguration, darkCustomConfiguration, font };
    Q_ENUM(Destination)

    explicit GhosttyConfigurationView(QWidget* parent = nullptr);

    GhosttyConfigurationViewModel* model() const { return m_model; }
    GroupedForm* form() const { return m_form; }

    // A section headed by the localized `header` whose one row links to a new page.
    static FormSection* settingsSection(const QString& header);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void registerDestinations();
    void buildForm();
    FormSection* appearanceSection(TerminalAppearanceScheme scheme);
    FormSection* fontSection();

    GhosttyConfigurationViewModel* m_model;
    QStackedLayout* m_stack = nullptr;
    QPointer<GroupedForm> m_form;
};

} // namespace kelvra
