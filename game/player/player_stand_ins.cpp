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

CHero::CHero(CPlayer& owner, const char** attributes) : CRawElement("hero"), owner_(&owner)
{
    GetAttributeInt(owner, attributes, "id", id_);
    BeginRead(owner, "hero", attributes);
}

CHero::CHero(CPlayer& owner, std::int32_t id) : CRawElement("hero"), owner_(&owner), id_(id)
{
    SetAttribute("id", bren::IntToString(id));
}

CPlayerBase& CHero::GetHolder() { return owner_->GetSeatOfHero(*this); }

CVariableStore* CHero::StoreOfScope(const std::string& scope)
{
    if (scope == "hero")
        return &heroVars_;
    if (scope == "scenario")
        return &scenarioVars_;
    if (scope == "free")
        return &freeVars_;
    return nullptr;
}

bool CHero::OnOwnChild(const char* name, const char** attributes, Node& parent)
{
    if (std::string(name) != "variable")
        return false;
    std::string scope;
    GetAttributeString(*this, attributes, "name", scope);
    CVariableStore* store = StoreOfScope(scope);
    if (!store)
        return false;
    parent.children.emplace_back();
    parent.children.back().name = "variable";
    parent.children.back().placeholder = scope;
    store->BeginRead(*this);
    return true;
}

CVariableStore& CHero::GetVariableStore(const std::string& name)
{
    if (name.size() < 2)
        return CVariableStore::Throwaway();
    const char a = name[0], b = name[1];
    if (a == 's' && b == 'c')
        return scenarioVars_;
    if (a == 'f' && b == 'r')
        return freeVars_;
    if ((a == 'h' && b == 'r') || name == "hero")
        return heroVars_;
    CPlayerBase& holder = GetHolder();
    if (a == 'r' && b == 'g')
        return holder.GetRegisterStore();
    if (a == 'g' && b == '_')
        return holder.GetGlobalStore();
    if (a == 'l' && b == '_')
        return holder.GetLocalStore();
    return CVariableStore::Throwaway();
}

bren::XmlNodeRef CHero::WriteElement() const
{
    // The stores stand where they were read; a store the element lacked goes in front (after
    // an "ai" element).
    const Node& root = Root();
    auto* self = const_cast<CHero*>(this);
    bren::XmlNodeRef element(new bren::CXmlElement("hero"));
    for (const auto& a : root.attributes)
        element->AddAttribute(a.first, a.second);
    const std::size_t insertAt = !root.children.empty() && root.children[0].name == "ai" ? 1 : 0;
    for (std::size_t i = 0; i <= root.children.size(); ++i) {
        if (i == insertAt)
            for (const char* scope : {"hero", "scenario", "free"}) {
                bool present = false;
                for (const Node& child : root.children)
                    present = present || child.placeholder == scope;
                if (!present)
                    element->AddChild(self->StoreOfScope(scope)->Write(scope));
            }
        if (i == root.children.size())
            break;
        const Node& child = root.children[i];
        element->AddChild(child.placeholder.empty() ? WriteNode(child)
                                                    : self->StoreOfScope(child.placeholder)->Write(child.placeholder));
    }
    return element;
}

void CHero::EndRead()
{
    heroVars_.EndRead();
    scenarioVars_.EndRead();
    freeVars_.EndRead();
    CRawElement::EndRead();
}

std::int32_t CHero::CreateCharacter(bool create)
{
    hasCharacter_ = create;
    return 0;
}

CMapStateStore& CHero::GetMapStates()
{
    if (!mapStates_)
        mapStates_ = std::make_shared<CMapStateStore>();
    return *mapStates_;
}

float CHero::GetPassiveTotal(std::uint32_t low, std::uint32_t high) const
{
    float total = 0.0f;
    for (auto it = setPassives.lower_bound(low); it != setPassives.end() && it->first <= high; ++it)
        total += it->second;
    return total;
}

} // namespace thv

namespace thv {

ItemRef CHero::GetEquipped(std::uint8_t slot) const
{
    auto it = equipped.find(slot);
    return it == equipped.end() ? ItemRef() : it->second;
}

ItemRef CHero::GetSkillAt(std::uint8_t slot, std::int32_t i) const
{
    const ItemRef item = GetEquipped(slot);
    const auto* equipment = item.empty() ? nullptr : dynamic_cast<const CEquipmentItem*>(item.get());
    if (!equipment || i < 0 || i >= 5)
        return ItemRef();
    return equipment->SkillSlotAt(static_cast<std::size_t>(i));
}

CHero::PartnerEntry& CHero::AddPartnerEntry(const std::vector<std::string>& texts)
{
    PartnerEntry entry;
    entry.flags = 0x10;
    entry.character = partnerFactory ? partnerFactory(texts) : nullptr;
    partners.push_back(entry);
    std::size_t marked = 0;
    for (const PartnerEntry& e : partners)
        marked += (e.flags & 0x10) != 0;
    for (auto it = partners.begin(); marked > 3 && it != partners.end();) {
        if (it->flags & 0x10) {
            it = partners.erase(it);
            --marked;
        } else {
            ++it;
        }
    }
    return partners.back();
}

void CHero::RemovePartner(const std::string& id)
{
    partners.erase(std::remove_if(partners.begin(), partners.end(),
                                  [&](const PartnerEntry& e) { return id == "all" || e.id == id; }),
                   partners.end());
}

bool CHero::UseShortcut(std::int32_t k)
{
    if (k < 0 || k >= shortcutEntries)
        return false;
    shortcutsUsed.push_back(k);
    return true;
}

float CHero::GetPassiveValue(std::uint32_t number) const
{
    auto it = setPassives.find(number);
    return it == setPassives.end() ? 0.0f : it->second;
}

bool CHero::GetTeleportPoint(TeleportPoint& out) const
{
    if (!hasTeleportPoint)
        return false;
    out = teleportPoint;
    return true;
}

std::int32_t CHero::SetTeleportPoint(const std::string& mapName, const D3DXVECTOR3& position)
{
    hasTeleportPoint = true;
    teleportPoint = {nextTeleportId++, mapName, position};
    return teleportPoint.id;
}

std::int32_t CHero::GainItem(const ItemRef& item, std::int32_t, std::int32_t)
{
    if (item.empty())
        return -1;
    gainedItems.push_back(item);
    return 0;
}

} // namespace thv
