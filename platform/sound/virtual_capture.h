#pragma once
// The test backend of DirectSoundCapture: while a VirtualCaptureDevice lives,
// DirectSoundCaptureCreate8 makes devices whose newest capture buffer records what Produce
// writes, a known byte pattern, only when the test says so. Calls can be scripted to fail, so
// every failure path of the callers can be reached.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win_types.h"

namespace platform::sound {

struct VirtualCaptureState;

class VirtualCaptureDevice {
public:
    // Installs this device for DirectSoundCaptureCreate8 (one at a time).
    VirtualCaptureDevice();
    ~VirtualCaptureDevice();
    VirtualCaptureDevice(const VirtualCaptureDevice&) = delete;
    VirtualCaptureDevice& operator=(const VirtualCaptureDevice&) = delete;

    // The call `name` ("DirectSoundCaptureCreate8", "CreateCaptureBuffer", "QueryInterface",
    // "SetNotificationPositions", "Start", "Stop", "GetStatus", "GetCurrentPosition", "Lock",
    // "Unlock") answers hr after `skip` successful calls, `times` times (-1: always).
    void Fail(const std::string& name, HRESULT hr, int skip = 0, int times = 1);
    int Count(const std::string& name) const;

    // The source: appends the next `bytes` bytes of the pattern to the newest live buffer while
    // it captures, firing the notifications passed. Bytes nobody captures are not taken from
    // the pattern, so everything recorded is the pattern from its start, in order. Any thread.
    DWORD Produce(DWORD bytes);
    // Byte `index` of the pattern: differs between neighbouring bytes and between segments.
    static std::uint8_t PatternByte(std::uint64_t index);
    // Pattern bytes recorded so far.
    std::uint64_t Recorded() const;

    bool HasBuffer() const;
    // Whether the newest live buffer has a region locked.
    bool IsLocked() const;
    // The read position of the newest live buffer (0 when none lives).
    DWORD ReadPosition() const;
    // The notification offsets of the newest live buffer, in the order set.
    std::vector<DWORD> NotificationOffsets() const;

private:
    std::shared_ptr<VirtualCaptureState> state_;
};

} // namespace platform::sound
