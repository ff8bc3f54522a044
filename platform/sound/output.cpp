#include "platform/sound/output.h"

#include <SDL.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "platform/win32/clock.h"

namespace platform::sound {

namespace {

// SDL waits two buffers' length (in whole milliseconds) for the device to drain when it closes,
// and its dummy driver sleeps a buffer's length after each callback: nothing is heard there, so
// its buffer is short and closing it takes 2 ms rather than 46. 64 frames is the shortest buffer
// that still sleeps a whole millisecond (shorter ones would spin), and it is taken at the rate
// 128 was (64 frames a millisecond). (A power of two, as SDL would round it to one and put a
// converter between.)
std::uint16_t BufferFrames(const char* driver)
{
    if (driver != nullptr && std::strcmp(driver, "dummy") == 0)
        return 64;
    return 1024;
}

// SDL's close waits for its device thread, which sleeps two buffers' length for the device to
// drain (46 ms with a real device): nothing of ours waits for that, so it happens on a thread of
// its own while the program goes on. SDL's audio subsystem is next taken, or given back, only
// once every such close has ended.
struct PendingCloses {
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

// Never destroyed: a close may still run while the process ends.
PendingCloses& Pending()
{
    static auto* pending = new PendingCloses();
    return *pending;
}

} // namespace

void WaitForAudioClose()
{
    PendingCloses& p = Pending();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.ended.wait(lock, [&p] { return p.running == 0; });
}

void CloseAudioLater(SDL_AudioDeviceID device, bool quitSubsystem)
{
    if (device == 0 && !quitSubsystem)
        return;
    PendingCloses& p = Pending();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        ++p.running;
    }
    std::thread([device, quitSubsystem, &p] {
        if (device != 0)
            SDL_CloseAudioDevice(device);
        if (quitSubsystem)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        std::lock_guard<std::mutex> lock(p.mutex);
        --p.running;
        p.ended.notify_all();
    }).detach();
}

namespace {

class SdlOutput final : public Output {
public:
    explicit SdlOutput(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
    ~SdlOutput() override
    {
        // Paused, the callback has left and is not called again: the mixer and this object may go.
        if (device_ != 0)
            SDL_PauseAudioDevice(device_, 1);
        CloseAudioLater(device_, subsystem_);
    }

    bool Open(std::string* failure)
    {
        WaitForAudioClose();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            *failure = SDL_GetError();
            return false;
        }
        subsystem_ = true;
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kMixRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = BufferFrames(SDL_GetCurrentAudioDriver());
        want.callback = &SdlOutput::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0); // SDL converts as needed
        if (device_ == 0) {
            *failure = SDL_GetError();
            return false;
        }
        SDL_PauseAudioDevice(device_, 0);
        return true;
    }

private:
    static void Callback(void* self, Uint8* stream, int length)
    {
        auto* output = static_cast<SdlOutput*>(self);
        output->mixer_->Render(reinterpret_cast<std::int16_t*>(stream), static_cast<DWORD>(length) / 4);
    }

    std::shared_ptr<Mixer> mixer_;
    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
};

class NullOutput final : public Output {
public:
    explicit NullOutput(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer))
    {
        thread_ = std::thread([this] { Loop(); });
    }
    ~NullOutput() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    void Loop()
    {
        std::vector<std::int16_t> scratch(2 * 4096);
        DWORD last = CurrentClock().NowMs();
        std::uint64_t carry = 0; // frames x 1000 not rendered yet
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; })) {
            const DWORD now = CurrentClock().NowMs();
            carry += static_cast<std::uint64_t>(now - last) * kMixRate;
            last = now;
            lock.unlock();
            while (carry >= 1000) {
                const DWORD frames = static_cast<DWORD>(std::min<std::uint64_t>(carry / 1000, 4096));
                mixer_->Render(scratch.data(), frames);
                carry -= static_cast<std::uint64_t>(frames) * 1000;
            }
            lock.lock();
        }
    }

    std::shared_ptr<Mixer> mixer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

class VirtualOutput final : public Output {
public:
    VirtualOutput(std::shared_ptr<VirtualState> state, const std::shared_ptr<Mixer>& mixer) : state_(std::move(state))
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->mixer = mixer;
        state_->owner = this;
    }
    ~VirtualOutput() override
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->owner == this) {
            state_->mixer.reset();
            state_->owner = nullptr;
        }
    }

private:
    std::shared_ptr<VirtualState> state_;
};

std::mutex& InstallMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<VirtualState>& Installed()
{
    static std::shared_ptr<VirtualState> state;
    return state;
}

} // namespace

std::unique_ptr<Output> OpenSdlOutput(const std::shared_ptr<Mixer>& mixer, std::string* failure)
{
    auto output = std::make_unique<SdlOutput>(mixer);
    if (!output->Open(failure))
        return nullptr;
    return output;
}

std::unique_ptr<Output> OpenNullOutput(const std::shared_ptr<Mixer>& mixer)
{
    return std::make_unique<NullOutput>(mixer);
}

std::unique_ptr<Output> OpenVirtualOutput(const std::shared_ptr<VirtualState>& state,
                                          const std::shared_ptr<Mixer>& mixer)
{
    return std::make_unique<VirtualOutput>(state, mixer);
}

std::shared_ptr<VirtualState> InstalledVirtualState()
{
    std::lock_guard<std::mutex> lock(InstallMutex());
    return Installed();
}

void InstallVirtualState(const std::shared_ptr<VirtualState>& state)
{
    std::lock_guard<std::mutex> lock(InstallMutex());
    Installed() = state;
}

void UninstallVirtualState(const std::shared_ptr<VirtualState>& state)
{
    std::lock_guard<std::mutex> lock(InstallMutex());
    if (Installed() == state)
        Installed().reset();
}

} // namespace platform::sound
