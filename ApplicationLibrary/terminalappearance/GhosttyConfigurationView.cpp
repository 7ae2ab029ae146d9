/*
 * Draws the settings page from a view model and holds no setting of its own. Each show asks the
 * model to load; the model emits changed, and buildForm throws the old form away and makes a new
 * one from the model's getters. Controls write back only by calling model methods, and the changed
 * signal from those leads to the next rebuild. The pages behind the links are registered once in
 * the constructor, while the links themselves are remade with every form. Callbacks hold the model
 * through a QPointer, because they can outlive it.
 */
#include "ApplicationLibrary/terminalappearance/GhosttyConfigurationView.h"

#include "ApplicationLibrary/foundation/FormRows.h"
#include "ApplicationLibrary/foundation/FormSection.h"
#include "ApplicationLibrary/foundation/FormSwitch.h"
#include "ApplicationLibrary/foundation/FormTextStyle.h"
#include "ApplicationLibrary/foundation/GroupedForm.h"
#include "ApplicationLibrary/foundation/NavigationLinks.h"
#include "ApplicationLibrary/localization/KelvraBundleWords.h"
#include "ApplicationLibrary/terminalappearance/EditGhosttyConfigView.h"
#include "ApplicationLibrary/terminalappearance/FontPickerView.h"
#include "ApplicationLibrary/terminalappearance/GhosttyConfigurationViewModel.h"
#include "ApplicationLibrary/terminalappearance/TerminalFontSize.h"
#include "ApplicationLibrary/terminalappearance/ThemePickerView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedLayout>

namespace kelvra {

namespace {

using Scheme = TerminalAppearanceScheme;
using Destination = GhosttyConfigurationView::Destination;

// Root of the dotted object names by which the widgets of this page can be looked up, such as
// "kelvra.terminal.appearance.light.theme" for the light theme link.
const QString kGhosttyConfigurationViewName = QStringLiteral("kelvra.terminal.appearance");

QString ghosttyConfigurationViewChild(const QString& child) { return kGhosttyConfigurationViewName + QLatin1Char('.') + child; }

// Goes into object names only, so it is not localized.
QString schemeName(Scheme scheme) { return scheme == Scheme::light ? QStringLiteral("light") : QStringLiteral("dark"); }

// "Title ........ value" with the value verbatim in the secondary style.
QWidget* valueLabel(const QString& title, const QString& value, const QString& valueName)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* titleLabel = localizedLabel(title);
    layout->addWidget(titleLabel, 0, Qt::AlignVCenter);
    // The stretch takes all spare width, which keeps the title at the leading edge and the value
    // at the trailing one.
    layout->addStretch(1);
    auto* valueText = new QLabel(value);
    valueText->setObjectName(valueName);
    // QLabel guesses the format by default and would render a name that looks like markup as rich
    // text.
    valueText->setTextFormat(Qt::PlainText);
    FormTextStyle::makeSecondary(valueText);
    layout->addWidget(valueText, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

GhosttyConfigurationView::GhosttyConfigurationView(QWidget* parent)
    : QWidget(parent)
    , m_model(new GhosttyConfigurationViewModel(this))
{
    setObjectName(kGhosttyConfigurationViewName);
    setWindowTitle(KelvraBundleWords::standard(QStringLiteral("Ghostty Configuration")));
    m_stack = new QStackedLayout(this);
    // An empty page stands in until the first load, since the form is only built once the model
    // reports its values.
    m_stack->addWidget(new QWidget);
    registerDestinations();
    // In place before the first show, which triggers the first load, so that load already builds
    // the form.
    connect(m_model, &GhosttyConfigurationViewModel::changed, this, &GhosttyConfigurationView::buildForm);
}

FormSection* GhosttyConfigurationView::settingsSection(const QString& header)
{
    auto* section = new FormSection(KelvraBundleWords::standard(header));
    // The lambda creates a page on each call, so this section holds no page that could go stale.
    NavigationLink* link = destinationLink([] { return new GhosttyConfigurationView; },
        localizedLabel(QStringLiteral("Ghostty Configuration")));
    link->setObjectName(ghosttyConfigurationViewChild(QStringLiteral("settingsLink")));
    section->addRow(link);
    return section;
}

void GhosttyConfigurationView::showEvent(QShowEvent* event)
{
    // Qt also sends this event when a minimised window is restored, so loading has to be
    // repeatable. It is synchronous, and the form is rebuilt before this method returns.
    QWidget::showEvent(event);
    m_model->loadPreferences();
}

void GhosttyConfigurationView::registerDestinations()
{
    // Built at each push, so a picker always starts with an empty search and the name shown
    // now, and a popped page is deleted.
    QPointer<GhosttyConfigurationViewModel> model(m_model);
    // A link carries only an enum value, and this function turns it into a page. A new Destination
    // needs a case here as well as a link.
    valueDestination<Destination>(this, [model](const Destination& destination) -> QWidget* {
        // The model is a child of this page, so the pointer is null once the page has been
        // destroyed, and there is nothing left to build from.
        if (!model) {
            return nullptr;
        }
        // Both appearances share this builder. The scheme is captured by value in the selection
        // callback, because the callback runs long after this function has returned.
        const auto themePicker = [model](Scheme scheme) {
            return new ThemePickerView(scheme, model->pickerTheme(scheme), [model, scheme](const QString& name) {
                if (model) {
                    // The coroutine starts running at the call and carries on after its task
                    // object is dropped, so the picker can close without waiting for the write.
                    [[maybe_unused]] auto task = model->themeSelected(scheme, name);
                }
            });
        };
        switch (destination) {
        case Destination::lightTheme:
            return themePicker(Scheme::light);
        case Destination::darkTheme:
            return themePicker(Scheme::dark);
        case Destination::lightCustomConfiguration:
            // The editor is given the scheme alone, with no callback into this model.
            return new EditGhosttyConfigView(Scheme::light);
        case Destination::darkCustomConfiguration:
            return new EditGhosttyConfigView(Scheme::dark);
        case Destination::font:
            // The family is passed as stored. An empty one stays empty here, although the font row
            // shows it as "Follow Theme".
            return new FontPickerView(model->fontFamily(), [model](const QString& name) {
                if (model) {
                    [[maybe_unused]] auto task = model->fontFamilySelected(name);
                }
            });
        }
        // Reached only by a value outside the enum. The switch has no default, so the compiler can
        // warn when a new enumerator lacks a case.
        return nullptr;
    });
}

void GhosttyConfigurationView::buildForm()
{
    // Until the first load the model holds only its initial values, such as a font size of 0, and
    // these must not be shown as settings.
    if (m_model->isLoading()) {
        return;
    }
    // Zero serves the first build, when there is no earlier form to take a position from.
    int scrolled = 0;
    if (m_form) {
        scrolled = m_form->verticalScrollBar()->value();
        // Later, not now: the click that changed the model may still be running inside it.
        m_form->hide();
        // Detaching removes the old form from the stack at once, so the stack holds only the
        // placeholder and the new form, however many rebuilds happen before the event loop runs.
        m_form->setParent(nullptr);
        m_form->deleteLater();
    }
    m_form = groupedForm({ appearanceSection(Scheme::light), appearanceSection(Scheme::dark), fontSection() });
    m_form->setObjectName(ghosttyConfigurationViewChild(QStringLiteral("form")));
    m_stack->addWidget(m_form);
    // A stacked layout shows an added widget by itself only when it is the first one, and the
    // placeholder already has that role.
    m_stack->setCurrentWidget(m_form);
    m_form->verticalScrollBar()->setValue(scrolled);
}

FormSection* GhosttyConfigurationView::appearanceSection(Scheme scheme)
{
    const bool light = scheme == Scheme::light;
    const QString prefix = schemeName(scheme);
    auto* section = new FormSection(
        KelvraBundleWords::standard(light ? QStringLiteral("Light Configuration") : QStringLiteral("Dark Configuration")));
    section->setObjectName(ghosttyConfigurationViewChild(prefix));

    // Read once, so the theme link, the switch and the edit row of one build agree with each
    // other.
    const bool custom = m_model->customEnabled(scheme);
    NavigationLink* theme = valueLink(light ? Destination::lightTheme : Destination::darkTheme,
        valueLabel(QStringLiteral("Theme"), m_model->pickerTheme(scheme), ghosttyConfigurationViewChild(prefix + QStringLiteral(".themeName"))));
    theme->setObjectName(ghosttyConfigurationViewChild(prefix + QStringLiteral(".theme")));
    // The theme name stays visible while the custom text applies, but cannot be changed. With an
    // empty light preference the row reads "Alabaster", disabled, and that is the name stored if
    // the switch is turned off.
    theme->setEnabled(!custom);
    section->addRow(theme);

    QPointer<GhosttyConfigurationViewModel> model(m_model);
    const QString customTitle = KelvraBundleWords::standard(QStringLiteral("Custom Configuration"));
    section->addRow(hiddenLabelsRow(customTitle,
        FormSwitch::forUserChanges(custom, ghosttyConfigurationViewChild(prefix + QStringLiteral(".custom")), [model, scheme](bool on) {
            // Toggling emits changed straight away, so the form holding this switch is replaced
            // while the callback still runs. The captures are values, and the switch itself is
            // deleted later.
            if (model) {
                [[maybe_unused]] auto task = model->customConfigurationToggled(scheme, on);
            }
        })));
    // Each toggle rebuilds the section, so this row comes and goes with the switch.
    if (custom) {
        NavigationLink* edit = valueLink(light ? Destination::lightCustomConfiguration : Destination::darkCustomConfiguration,
            localizedLabel(QStringLiteral("Edit Custom Configuration")));
        edit->setObjectName(ghosttyConfigurationViewChild(prefix + QStringLiteral(".editCustom")));
        section->addRow(edit);
    }
    return section;
}

FormSection* GhosttyConfigurationView::fontSection()
{
    auto* section = new FormSection(KelvraBundleWords::standard(QStringLiteral("Font Configuration")));
    section->setObjectName(ghosttyConfigurationViewChild(QStringLiteral("font")));
    QPointer<GhosttyConfigurationViewModel> model(m_model);
    section->addRow(hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("Follow Theme")),
        FormSwitch::forUserChanges(m_model->fontFollowTheme(), ghosttyConfigurationViewChild(QStringLiteral("followTheme")), [model](bool on) {
            if (model) {
                [[maybe_unused]] auto task = model->followThemeToggled(on);
            }
        })));
    // While the theme decides, the section ends after the switch. Family and size keep their
    // values in the model and show up again when the switch is turned off.
    if (m_model->fontFollowTheme()) {
        return section;
    }
    // An empty family means that none was chosen, so the row shows words instead of a blank.
    const QString family = m_model->fontFamily().isEmpty() ? KelvraBundleWords::standard(QStringLiteral("Follow Theme"))
                                                           : m_model->fontFamily();
    NavigationLink* font = valueLink(Destination::font, valueLabel(QStringLiteral("Font"), family, ghosttyConfigurationViewChild(QStringLiteral("fontName"))));
    font->setObjectName(ghosttyConfigurationViewChild(QStringLiteral("fontFamily")));
    section->addRow(font);

    auto* size = new QSpinBox;
    size->setObjectName(ghosttyConfigurationViewChild(QStringLiteral("fontSize")));
    // Must come before the value, because setValue clamps to the range in force and a new spin box
    // starts with 0 to 99.
    size->setRange(TerminalFontSize::minimum, TerminalFontSize::maximum);
    size->setSingleStep(1);
    // Whole steps only, and a typed number counts once it is complete.
    size->setKeyboardTracking(false);
    size->setValue(m_model->shownFontSize());
    // Connected after the value above, so showing the stored size writes nothing.
    connect(size, &QSpinBox::valueChanged, size, [model](int value) {
        if (model) {
            // An accepted size emits changed at once, which replaces this spin box while its own
            // signal is being delivered. The deferred deletion in buildForm keeps it alive until
            // then.
            [[maybe_unused]] auto task = model->fontSizeChanged(value);
        }
    });
    section->addRow(hiddenLabelsRow(KelvraBundleWords::standard(QStringLiteral("Size")), size));
    return section;
}

} // namespace kelvra
