#pragma once
// Inside the sound platform: what renders a device's mixer (SDL's audio callback, the null
// output's clock-paced thread, or the virtual device on request) and the scripted failures
// of the virtual device.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/mixer.h"
#include "platform/win32/win_types.h"

namespace platform::sound {

// Stops rendering when destroyed; the mixer itself lives on with its buffers.
class Output {
public:
    virtual ~Output() = default;
};

// Null (and the reason in `failure`) when SDL has no audio device to open.
std::unique_ptr<Output> OpenSdlOutput(const std::shared_ptr<Mixer>& mixer, std::string* failure);
// Renders into nothing as the clock moves, so that sounds still play out and end.
std::unique_ptr<Output> OpenNullOutput(const std::shared_ptr<Mixer>& mixer);

class CallScript {
public:
    void Fail(const std::string& name, HRESULT hr, int skip, int times);
    // Counts the call; the scripted failure or S_OK.
    HRESULT Check(const std::string& name);
    int Count(const std::string& name);

private:
    struct Rule {
        std::string name;
        HRESULT hr;
        int skip;
        int times;
    };
    std::mutex mutex_;
    std::vector<Rule> rules_;
    std::map<std::string, int> counts_;
};

struct VirtualState {
    std::mutex mutex;
    CallScript script;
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
