#pragma once
// The scene of a run built and installed as the shared one, with its window groups (the
// profile-content editors, the SSH terminals) installed as the groups' shared instances,
// for as long as this object lives. app/ builds one per run; a test that drives code asking
// for the scene builds its own.

#include "Library/core/SharedInstance.h"
#include "MacLibrary/MacApplication.h"

#include <utility>

namespace kelvra {

class SharedScene {
public:
    explicit SharedScene(MacApplication::Environment environment)
        : m_scene(std::move(environment))
        , m_editorWindows(m_scene.value.editorWindows())
        , m_sshWindows(m_scene.value.sshWindows())
    {
    }

    MacApplication& scene() { return m_scene.value; }

private:
    SharedInstance<MacApplication>::Installed<> m_scene;
    SharedInstance<KelvraWindowGroup<EditProfileContentContext>>::Scope m_editorWindows;
    SharedInstance<KelvraWindowGroup<TailscaleSSHPresentedSession>>::Scope m_sshWindows;
};

} // namespace kelvra
