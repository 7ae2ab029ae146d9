#include "ApplicationLibrary/foundation/ProfileShareButton.h"

namespace kelvra {

ProfileShareButton::ProfileShareButton(AlertSink alert, const Profile& profile, QWidget* label, QWidget* parent)
    // The request holds its own copy of the profile, so a press outlives the button safely.
    : ShareButtonCompat(label, [profile] { return profile.generateShareFileAsync(); }, std::move(alert), parent)
    , m_profile(profile)
{
}

} // namespace kelvra
