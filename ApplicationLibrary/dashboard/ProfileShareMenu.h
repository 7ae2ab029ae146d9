#pragma once
// The share actions of one profile, in their menu order: "Save File", "Share File", "Save
// Content JSON", "Share Content JSON File", "Share URL as QR Code" (remote profiles only)
// and "Share as QRS Code". Each starts its work on the host's share state.

#include "ApplicationLibrary/dashboard/ProfileShareHost.h"
#include "Library/storage/ProfilePreview.h"

class QMenu;

namespace kelvra {

class ProfileShareState;

namespace ProfileShareMenu {

// Adds the actions for `profile` to `menu`; `state` must outlive the menu's actions.
void fill(QMenu* menu, const ProfilePreview& profile, ProfileShareState* state, ProfileShareHost host);

} // namespace ProfileShareMenu

} // namespace kelvra
