/*
 * Keeps each option in two forms: the plain number in values_, which is what gets saved, and a
 * converted field such as an attenuation, a cosine or a switch. The setters update both through
 * Store, so neither form should be written on its own. The kKeys table ties names to defaults and
 * setters. For a read, BeginRead attaches the object to the parent's parse, each "opt" element
 * goes through its key's setter, and the end of "option" detaches it again.
 */
#include "game/player/option_settings.h"

#include <algorithm>

#include "framework/core/log.h"
#include "framework/core/text.h"
#include "framework/scene/maths.h"
#include "framework/sound/pcm_format.h"
#include "game/player/xml_attributes.h"

namespace thv {

namespace {

// The key has to be spelt exactly as in the Store call of its setter, because Store looks the
// setter up by that name.
struct KeyInfo {
    const char* key;
    std::int32_t defaultValue;
    COptionSettings::Setter setter;
    // A percentage 0..100 (clamped when read from a save); the others are switches and choices.
    bool percentage;
};

// Wraps the member call in a lambda, so setters that return a value and setters that return
// nothing fit the same Setter type.
#define THV_OPTION_SETTER(Name) [](COptionSettings& s, std::int32_t v) { s.Set##Name(v); }

// The order of construction and of the options page.
const KeyInfo kKeys[] = {
    {"BgmVolume", 50, THV_OPTION_SETTER(BgmVolume), true},
    {"VoiceVolume", 50, THV_OPTION_SETTER(VoiceVolume), true},
    {"SeVolume", 50, THV_OPTION_SETTER(SeVolume), true},
    {"CameraRotationInverse", 0, THV_OPTION_SETTER(CameraRotationInverse), false},
    {"CameraDistance", 50, THV_OPTION_SETTER(CameraDistance), true},
    {"CameraElevation", 50, THV_OPTION_SETTER(CameraElevation), true},
    {"CameraRotationAngle", 50, THV_OPTION_SETTER(CameraRotationAngle), true},
    {"MiniMapMode", 1, THV_OPTION_SETTER(MiniMapMode), false},
    {"TransparencyMode", 0, THV_OPTION_SETTER(TransparencyMode), false},
    {"LookAtLimit", 30, THV_OPTION_SETTER(LookAtLimit), true},
    {"ActionButtonJump", 1, THV_OPTION_SETTER(ActionButtonJump), false},
    {"TreeRendering", 1, THV_OPTION_SETTER(TreeRendering), false},
    {"BbsAutoReload", 1, THV_OPTION_SETTER(BbsAutoReload), false},
    {"BbsSystemMsg", 1, THV_OPTION_SETTER(BbsSystemMsg), false},
};

#undef THV_OPTION_SETTER

const KeyInfo* FindKey(const std::string& key)
{
    for (const KeyInfo& info : kKeys)
        if (key == info.key)
            return &info;
    return nullptr;
}

} // namespace

std::int32_t VolumePercentToAttenuation(std::int32_t percent)
{
    // The percentage becomes a gain first: 50 is passed on as 0.5.
    return bren::GainToVolume(static_cast<float>(percent) * 0.01f);
}

COptionSettings::COptionSettings() : bren::CXmlReader(nullptr)
{
    // The entries are created with their setters first; the second loop then applies the defaults
    // through those setters, which fills the converted fields as well.
    for (const KeyInfo& info : kKeys)
        values_[info.key] = Entry{0, info.setter};
    for (const KeyInfo& info : kKeys)
        info.setter(*this, info.defaultValue);
}

COptionSettings::COptionSettings(const COptionSettings& other) : bren::CXmlReader(nullptr) { *this = other; }

COptionSettings& COptionSettings::operator=(const COptionSettings& other)
{
    if (this == &other)
        return *this;
    // A running read stays attached: only the values change.
    values_ = other.values_;
    // The converted fields are copied, not worked out again. A new option needs its line here,
    // which also serves the copy constructor.
    bgmVolume = other.bgmVolume;
    voiceVolume = other.voiceVolume;
    seVolume = other.seVolume;
    cameraRotationInverse = other.cameraRotationInverse;
    cameraDistance = other.cameraDistance;
    cameraElevation = other.cameraElevation;
    cameraRotationAngle = other.cameraRotationAngle;
    miniMapMode = other.miniMapMode;
    transparencyMode = other.transparencyMode;
    lookAtLimit = other.lookAtLimit;
    actionButtonJump = other.actionButtonJump;
    treeRendering = other.treeRendering;
    bbsAutoReload = other.bbsAutoReload;
    bbsSystemMsg = other.bbsSystemMsg;
    return *this;
}

// The delegation was given a pointer to this object, so it is let go before the members are
// destroyed.
COptionSettings::~COptionSettings() { delegation_.release(); }

// A null setter: the key's own (the setters name only their key).
std::int32_t& COptionSettings::Store(const char* key, Setter setter, std::int32_t value)
{
    // Creates the entry if the key is new. With no setter given, the key must be in kKeys, as the
    // result of FindKey is used at once.
    Entry& entry = values_[key];
    if (!entry.setter)
        entry.setter = setter ? setter : FindKey(key)->setter;
    entry.value = value;
    return entry.value;
}

std::int32_t COptionSettings::SetBgmVolume(std::int32_t value)
{
    Store("BgmVolume", nullptr, value);
    return bgmVolume = VolumePercentToAttenuation(value);
}

std::int32_t COptionSettings::SetVoiceVolume(std::int32_t value)
{
    Store("VoiceVolume", nullptr, value);
    return voiceVolume = VolumePercentToAttenuation(value);
}

std::int32_t COptionSettings::SetSeVolume(std::int32_t value)
{
    Store("SeVolume", nullptr, value);
    return seVolume = VolumePercentToAttenuation(value);
}

void COptionSettings::SetCameraRotationInverse(std::int32_t value)
{
    Store("CameraRotationInverse", nullptr, value);
    cameraRotationInverse = value != 0;
}

void COptionSettings::SetCameraDistance(std::int32_t value)
{
    Store("CameraDistance", nullptr, value);
    // Single precision, whole part truncated: 24 gives 4, 25 gives 5.
    const float product = static_cast<float>(value) * 0.04f;
    const float distance = 4.0f + product;
    // The range 0 to 100 gives whole distances from 4 to 8: 50 gives 6, and 8 is reached only at
    // 100.
    cameraDistance = static_cast<float>(static_cast<std::int32_t>(distance));
}

void COptionSettings::SetCameraElevation(std::int32_t value)
{
    Store("CameraElevation", nullptr, value);
    const float product = static_cast<float>(value) * 0.0027925270f;
    // Runs linearly from about 0.070 at 0 to about 0.349 at 100.
    cameraElevation = 0.06981317f + product;
}

void COptionSettings::SetCameraRotationAngle(std::int32_t value)
{
    Store("CameraRotationAngle", nullptr, value);
    const float product = static_cast<float>(value) * 0.00069813174f;
    // Runs linearly from about 0.035 at 0 to about 0.105 at 100.
    cameraRotationAngle = 0.034906585f + product;
}

void COptionSettings::SetMiniMapMode(std::int32_t value) { miniMapMode = Store("MiniMapMode", nullptr, value); }

void COptionSettings::SetTransparencyMode(std::int32_t value)
{
    transparencyMode = Store("TransparencyMode", nullptr, value);
}

void COptionSettings::SetLookAtLimit(std::int32_t value)
{
    Store("LookAtLimit", nullptr, value);
    // The factor is pi / 100, so the cosine falls as the percentage rises: 0 gives 1, 50 gives
    // about 0 and the default 30 about 0.59.
    lookAtLimit = bren::Cos(static_cast<float>(value) * 0.031415928f);
}

void COptionSettings::SetActionButtonJump(std::int32_t value)
{
    // Any value but 0 switches it on, while the number itself is kept as given for saving.
    actionButtonJump = Store("ActionButtonJump", nullptr, value) != 0;
}

void COptionSettings::SetTreeRendering(std::int32_t value)
{
    treeRendering = Store("TreeRendering", nullptr, value) != 0;
}

void COptionSettings::SetBbsAutoReload(std::int32_t value)
{
    bbsAutoReload = Store("BbsAutoReload", nullptr, value);
}

void COptionSettings::SetBbsSystemMsg(std::int32_t value)
{
    bbsSystemMsg = Store("BbsSystemMsg", nullptr, value);
}

std::int32_t COptionSettings::GetValue(const std::string& key) const
{
    const auto found = values_.find(key);
    // An unknown key reads as 0, just like an option set to 0; SetValue tells the two apart by
    // returning false.
    return found == values_.end() ? 0 : found->second.value;
}

bool COptionSettings::SetValue(const std::string& key, std::int32_t value)
{
    const auto found = values_.find(key);
    if (found == values_.end() || !found->second.setter)
        return false;
    // The value is passed on as it is; the clamp to 0..100 is applied to values read from a save,
    // not here.
    found->second.setter(*this, value);
    return true;
}

bren::XmlNodeRef COptionSettings::WriteXml(std::int32_t index) const
{
    bren::XmlNodeRef element(new bren::CXmlElement("option"));
    element->AddAttribute("index", bren::IntToString(index));
    for (const auto& [key, entry] : values_) {
        bren::XmlNodeRef opt(new bren::CXmlElement("opt"));
        opt->AddAttribute("name", key);
        // The plain number is written, not the converted field, so repeated saving and loading
        // adds no rounding.
        opt->AddAttribute("value", bren::IntToString(entry.value));
        element->AddChild(opt);
    }
    return element;
}

void COptionSettings::BeginRead(bren::CXmlReader& parent)
{
    // Any earlier read is detached before the new delegation is constructed; reset alone would
    // construct the new one first.
    delegation_.release();
    delegation_.reset(new bren::CXmlDelegation(&parent, this));
}

void COptionSettings::OnStartElement(const char* name, const char** attributes)
{
    if (std::string(name) != "opt")
        return;
    // Mended: a damaged line costs that option only, not the whole save.
    std::string key;
    if (!GetAttributeString(*this, attributes, "name", key)) {
        bren::WriteLog(bren::FormatString("NotFound:name(%d)", static_cast<int>(GetCurrentLineNumber())));
        return;
    }
    std::int32_t value = 0;
    if (!GetAttributeInt(*this, attributes, "value", value)) {
        bren::WriteLog(bren::FormatString("NotFound:value(%d)", static_cast<int>(GetCurrentLineNumber())));
        return;
    }
    const KeyInfo* info = FindKey(key);
    // Names outside the table are skipped without a log line, so no entry is created for them.
    if (!info)
        return;
    // Mended: a percentage beyond its range gave out-of-range camera distances and angles.
    if (info->percentage)
        value = std::clamp(value, 0, 100);
    info->setter(*this, value);
}

void COptionSettings::OnEndElement(const char* name)
{
    if (bren::CompareNoCase(name, "option") == 0)
        delegation_.release();
}

} // namespace thv
