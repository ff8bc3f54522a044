#include "game/player/player_stand_ins.h"
#include "game/item/equipment_item.h"

#include <algorithm>
#include <cmath>

#include "framework/core/text.h"
#include "framework/sound/pcm_format.h"
#include "game/player/player.h"
#include "game/player/xml_attributes.h"
#include "game/app/version.h"
#include "game/world/map/map_state.h"

namespace thv {

namespace {

// The option keys in save order with a new user's values.
const struct {
    const char* key;
    std::int32_t value;
} kOptionDefaults[] = {
    {"ActionButtonJump", 1}, {"BbsAutoReload", 1},        {"BbsSystemMsg", 1},          {"BgmVolume", 50},
    {"CameraDistance", 50},  {"CameraElevation", 50},     {"CameraRotationAngle", 50},  {"CameraRotationInverse", 0},
    {"LookAtLimit", 30},     {"MiniMapMode", 1},          {"SeVolume", 50},             {"TransparencyMode", 0},
    {"TreeRendering", 1},    {"VoiceVolume", 50},
};

std::int32_t Attenuation(std::int32_t percent)
{
    const float x = static_cast<float>(percent) * 0.01f;
    return x < 0.05f ? -10000 : bren::GainToVolume(x > 1.0f ? 1.0f : x);
}

} // namespace

COptionSettings::COptionSettings() : CRawElement("option") { Derive(); }

COptionSettings::COptionSettings(const COptionSettings& other) : CRawElement("option")
{
    Root() = other.Root();
    Derive();
}

COptionSettings& COptionSettings::operator=(const COptionSettings& other)
{
    if (this != &other) {
        Root() = other.Root();
        Derive();
    }
    return *this;
}

void COptionSettings::OnElementRead() { Derive(); }

void COptionSettings::Derive()
{
    std::int32_t bgm = 50, voice = 50, se = 50, trees = 1, radar = 1;
    std::int32_t inverse = 0, distance = 50, elevation = 50, rotation = 50, lookAt = 50, jump = 1;
    for (const Node& opt : Root().children) {
        if (opt.name != "opt")
            continue;
        std::string name;
        std::int32_t value = 0;
        bool hasValue = false;
        for (const auto& a : opt.attributes) {
            if (a.first == "name")
                name = a.second;
            else if (a.first == "value")
                hasValue = bren::ParseInt(a.second.c_str(), value);
        }
        if (!hasValue)
            continue;
        const std::pair<const char*, std::int32_t*> slots[] = {
            {"BgmVolume", &bgm},          {"VoiceVolume", &voice},        {"SeVolume", &se},
            {"TreeRendering", &trees},    {"CameraRotationInverse", &inverse}, {"CameraDistance", &distance},
            {"CameraElevation", &elevation}, {"CameraRotationAngle", &rotation}, {"MiniMapMode", &radar},
            {"LookAtLimit", &lookAt},     {"ActionButtonJump", &jump},
        };
        for (const auto& [key, slot] : slots)
            if (name == key)
                *slot = value;
    }
    lookAtLimit = std::cos(static_cast<float>(lookAt) * 0.03141593f);
    bgmVolume = Attenuation(bgm);
    voiceVolume = Attenuation(voice);
    seVolume = Attenuation(se);
    treeRendering = trees != 0;
    actionButtonJump = jump != 0;
    miniMapMode = radar;
    // Single precision throughout; the distance's whole part truncates.
    cameraRotationInverse = inverse != 0;
    const float d = 4.0f + static_cast<float>(distance) * 0.04f;
    cameraDistance = static_cast<float>(static_cast<std::int32_t>(d));
    cameraElevation = 0.06981317f + static_cast<float>(elevation) * 0.0027925270f;
    cameraRotationAngle = 0.034906585f + static_cast<float>(rotation) * 0.00069813174f;
}

void COptionSettings::SetValue(const char* name, std::int32_t value)
{
    Node* slot = nullptr;
    for (Node& opt : Root().children)
        for (const auto& a : opt.attributes)
            if (opt.name == "opt" && a.first == "name" && a.second == name)
                slot = &opt;
    if (!slot) {
        Root().children.emplace_back();
        slot = &Root().children.back();
        slot->name = "opt";
        slot->attributes.emplace_back("name", name);
    }
    bool written = false;
    for (auto& a : slot->attributes)
        if (a.first == "value") {
            a.second = bren::IntToString(value);
            written = true;
        }
    if (!written)
        slot->attributes.emplace_back("value", bren::IntToString(value));
    Derive();
}

bren::XmlNodeRef COptionSettings::WriteXml(std::int32_t index) const
{
    if (!Root().attributes.empty() || !Root().children.empty()) {
        Node node = Root();
        node.attributes.clear();
        node.attributes.emplace_back("index", bren::IntToString(index));
        for (const auto& a : Root().attributes)
            if (a.first != "index")
                node.attributes.push_back(a);
        return WriteNode(node);
    }
    bren::XmlNodeRef element(new bren::CXmlElement("option"));
    element->AddAttribute("index", bren::IntToString(index));
    for (const auto& d : kOptionDefaults) {
        bren::XmlNodeRef opt(new bren::CXmlElement("opt"));
        opt->AddAttribute("name", d.key);
        opt->AddAttribute("value", bren::IntToString(d.value));
        element->AddChild(opt);
    }
    return element;
}

} // namespace thv
