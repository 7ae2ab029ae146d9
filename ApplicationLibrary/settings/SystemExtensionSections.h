#pragma once
// The last sections of the App settings page, shown while the tunnel runs in kelvra-system:
// "Updates" with the product website, "System Extension" installing, updating or removing
// the tunnel host, and the root helper's section. Each button stays disabled while its
// action runs.

class QWidget;

namespace kelvra {

class AppViewModel;
class FormSection;

FormSection* updatesSection(AppViewModel* model);
FormSection* systemExtensionSection(AppViewModel* model);
FormSection* helperServiceSection(AppViewModel* model);

} // namespace kelvra
