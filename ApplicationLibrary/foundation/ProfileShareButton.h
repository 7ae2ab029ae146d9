#pragma once
// The share button of one engine profile: the file it shares is the profile's share file.

#include "ApplicationLibrary/foundation/ShareButtonCompat.h"
#include "Library/storage/Profile.h"

namespace kelvra {

class ProfileShareButton : public ShareButtonCompat {
    Q_OBJECT

public:
    ProfileShareButton(AlertSink alert, const Profile& profile, QWidget* label, QWidget* parent = nullptr);

    const Profile& profile() const { return m_profile; }

private:
    Profile m_profile;
};

} // namespace kelvra
