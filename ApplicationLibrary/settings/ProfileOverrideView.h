#pragma once
// The "Profile Override" settings page: a switch for each override kelvra-system applies to
// the engine profile it runs, written through at once and applied by reloading a running
// tunnel, and Reset.

#include "ApplicationLibrary/settings/PreferenceSwitchesView.h"

#include <QStringList>

namespace kelvra {

class TunnelControl;

class ProfileOverrideView : public PreferenceSwitchesView {
    Q_OBJECT

public:
    // The push-notification domain the third override's description names.
    static constexpr auto pushNotificationDomain = "push.apple.com";

    explicit ProfileOverrideView(TunnelControl& tunnel, QWidget* parent = nullptr);

    // The English keys of the override descriptions ("%1" stands for the push domain).
    static QStringList descriptionTexts();
};

} // namespace kelvra
