#include "framework/sound/sound_manager.h"

#include <cmath>

#include "framework/app/initializer.h"

namespace bren {

std::int32_t VolumeToAttenuation(float volume)
{
    if (volume < 0.05f)
        return -10000;
    if (volume > 1.0f)
        volume = 1.0f;
    double db = 2000.0 * std::log10(static_cast<double>(volume));
    std::int32_t a = static_cast<std::int32_t>(db);
    return a < -10000 ? -10000 : a > 0 ? 0 : a;
}

CDSound8& CDSound8::GetInstance()
{
    static CDSound8 device;
    return device;
}

bool CDSound8::Initialize(HWND, std::uint32_t)
{
    initialized_ = true;
    return true;
}

bool CDSound8::Terminate()
{
    bool was = initialized_;
    initialized_ = false;
    eventThread_.release();
    provider_.release();
    return was;
}

bool CDSound8::SetResourceProvider(const ProviderRef& provider)
{
    if (provider.empty())
        return false;
    provider_ = provider;
    return true;
}

bool CDSound8::RegisterEventThread(const ref_object<CSoundEventThread>& thread)
{
    if (thread.empty() || !eventThread_.empty())
        return false;
    eventThread_ = thread;
    return true;
}

namespace {

class CSoundStartup {
public:
    CSoundStartup(HWND window, std::uint32_t value) : window_(window), value_(value) {}
    bool Start() { return CDSound8::GetInstance().Initialize(window_, value_); }
    bool End() { return CDSound8::GetInstance().Terminate(); }
    bool Ready() { return CDSound8::GetInstance().IsInitialized(); }

private:
    HWND window_;
    std::uint32_t value_;
};

} // namespace

ref_object<CInitializer> DSound8Initializer(HWND window, std::uint32_t value)
{
    // The step owns its state through the delegates' shared object.
    static ref_object<CSoundStartup> holder;
    holder = ref_object<CSoundStartup>(new CSoundStartup(window, value));
    CSoundStartup* s = holder.operator->();
    return ref_object<CInitializer>(new CInitializer(false, "DSound8Initializer",
        ref_object<CInitializer::Action>(make_result_delegate(s, &CSoundStartup::Start)),
        ref_object<CInitializer::Action>(make_result_delegate(s, &CSoundStartup::End)),
        ref_object<CInitializer::Action>(make_result_delegate(s, &CSoundStartup::Ready))));
}

CSoundBank::CSoundBank(const std::string& table, const std::string&, std::int32_t, std::int32_t, std::int32_t,
                       std::uint32_t)
    : table_(table)
{
}

CSoundManager::CSoundManager(std::int32_t bgmVolume, std::int32_t voiceVolume, std::int32_t seVolume, std::uint32_t,
                             std::int32_t)
    : bgmVolume_(bgmVolume), voiceVolume_(voiceVolume), seVolume_(seVolume)
{
}

void CSoundManager::SetSeVolume(std::int32_t attenuation)
{
    if (bank_.empty())
        return;
    seVolume_ = attenuation;
    bank_->SetVolume(attenuation);
}

void CSoundManager::SetEffectBank(const ref_object<CSoundBank>& bank)
{
    bank_ = bank;
    if (!bank_.empty())
        bank_->SetVolume(seVolume_);
}

std::int32_t CSoundManager::PlaySe(std::int32_t)
{
    if (seVolume_ <= -10000)
        return 0;
    ++plays_;
    return 0;
}

} // namespace bren
