#pragma once
// Inside the sound platform: what renders a device's mixer (SDL's audio callback, the null
// output's clock-paced thread, or the virtual device on request) and the scripted failures
// of the virtual device.
#include <SDL.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/sound/mixer.h"
#include "platform/win32/call_script.h"
#include "platform/win32/win_types.h"

namespace platform::sound {

// Stops rendering when destroyed; the mixer itself lives on with its buffers.
class Output {
public:
    virtual ~Output() = default;
};

// Closes an SDL audio device (already paused: its callback is not called again) and gives back
// one reference to SDL's audio subsystem when asked, on a thread of its own.
void CloseAudioLater(SDL_AudioDeviceID device, bool quitSubsystem);
// Returns once every close begun by CloseAudioLater has ended: before SDL's audio subsystem is
// taken or given back again.
void WaitForAudioClose();

// Null (and the reason in `failure`) when SDL has no audio device to open.
std::unique_ptr<Output> OpenSdlOutput(const std::shared_ptr<Mixer>& mixer, std::string* failure);
// Renders into nothing as the clock moves, so that sounds still play out and end.
std::unique_ptr<Output> OpenNullOutput(const std::shared_ptr<Mixer>& mixer);

struct VirtualState {
    std::mutex mutex;
    platform::CallScript script;
    std::shared_ptr<Mixer> mixer; // of the live device, empty when none lives
    const void* owner = nullptr;  // the output that set it
};

// The installed virtual device's state, or empty.
std::shared_ptr<VirtualState> InstalledVirtualState();
// Makes state the installed one (a VirtualSoundDevice does while it lives); uninstalling
// leaves a later installed state alone.
void InstallVirtualState(const std::shared_ptr<VirtualState>& state);
void UninstallVirtualState(const std::shared_ptr<VirtualState>& state);
std::unique_ptr<Output> OpenVirtualOutput(const std::shared_ptr<VirtualState>& state,
                                          const std::shared_ptr<Mixer>& mixer);

} // namespace platform::sound
