#include "framework/sound/sound_manager.h"

namespace bren {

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
