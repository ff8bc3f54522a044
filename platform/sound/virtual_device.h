#pragma once
// The test backend of DirectSound: while a VirtualSoundDevice lives, DirectSoundCreate8 makes
// devices whose mixer it renders only when told to (Advance), keeping every output frame.
// Calls can be scripted to fail, so every failure path of the callers can be reached.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/dsound.h"

namespace platform::sound {

struct VirtualState;

class VirtualSoundDevice {
public:
    // Installs this device for DirectSoundCreate8 (one at a time).
    VirtualSoundDevice();
    ~VirtualSoundDevice();
    VirtualSoundDevice(const VirtualSoundDevice&) = delete;
    VirtualSoundDevice& operator=(const VirtualSoundDevice&) = delete;

    // The call `name` ("DirectSoundCreate8", "SetCooperativeLevel", "CreateSoundBuffer",
    // "QueryInterface", "SetFormat", "GetFormat", "Lock", "Unlock", "Play", ...) answers hr
    // after `skip` successful calls, `times` times (-1: always).
    void Fail(const std::string& name, HRESULT hr, int skip = 0, int times = 1);
    // How often the call was made so far.
    int Count(const std::string& name) const;

    // Mixes that many 44100 Hz stereo frames of the live device (silence when none lives) and
    // appends them to the output.
    void Advance(DWORD frames);
    // Interleaved left/right samples since the start or the last ClearOutput.
    const std::vector<std::int16_t>& Output() const { return output_; }
    void ClearOutput() { output_.clear(); }
    // Whether a device made while installed is still alive.
    bool HasDevice() const;

private:
    std::shared_ptr<VirtualState> state_;
    std::vector<std::int16_t> output_;
};

} // namespace platform::sound
