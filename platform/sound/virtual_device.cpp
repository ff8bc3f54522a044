/*
 * Drives the installed sound backend through one shared state block that holds the call script and
 * the current mixer. The output grows only when Advance is called.
 */
#include "platform/sound/virtual_device.h"

#include <mutex>

#include "platform/sound/output.h"

namespace platform::sound {

VirtualSoundDevice::VirtualSoundDevice() : state_(std::make_shared<VirtualState>())
{
    InstallVirtualState(state_);
}

VirtualSoundDevice::~VirtualSoundDevice() { UninstallVirtualState(state_); }

void VirtualSoundDevice::Fail(const std::string& name, HRESULT hr, int skip, int times)
{
    state_->script.Fail(name, hr, skip, times);
}

int VirtualSoundDevice::Count(const std::string& name) const { return state_->script.Count(name); }

void VirtualSoundDevice::Advance(DWORD frames)
{
    std::shared_ptr<Mixer> mixer;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        // Copying the shared_ptr keeps the mixer alive while it renders after the lock is
        // released.
        mixer = state_->mixer;
    }
    const std::size_t at = output_.size();
    // Two samples a frame, zeroed first: 100 frames add 200 samples.
    output_.resize(at + 2u * frames, 0);
    if (mixer)
        mixer->Render(output_.data() + at, frames);
}

bool VirtualSoundDevice::HasDevice() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->mixer != nullptr;
}

} // namespace platform::sound
