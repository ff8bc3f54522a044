#include "game/world/visual/model_stand_ins.h"

#include <cstring>
#include <exception>

#include "framework/core/exception.h"
#include "framework/core/text.h"
#include "framework/io/xml_reader.h"
#include "game/data/hero_tables.h"
#include "game/player/player.h"
#include "game/player/player_list.h"
#include "game/player/xml_attributes.h"
#include "game/world/visual/hmml.h"
#include "game/world/visual/model_part_set.h"
#include "game/world/visual/model_visual.h"

namespace thv {

namespace {

class CFirstItemReader final : public bren::CXmlReader {
public:
    explicit CFirstItemReader(std::map<std::uint8_t, std::uint32_t>& equip) : CXmlReader(nullptr), equip_(equip) {}

    void OnStartElement(const char* name, const char** attributes) override
    {
        if (done_ || failure_ || std::strcmp(name, "item") != 0)
            return;
        done_ = true;
        try {
            if (RequireAttribute(*this, attributes, "category") != "equip")
                return;
            std::uint32_t baseId = 0;
            if (!GetAttributeUInt(*this, attributes, "baseid", baseId))
                ThrowAttributeNotFound(*this, "baseid");
            if (const CRegionRecord* record = FindRegionRecord(baseId))
                equip_[record->slot] = baseId;
        } catch (...) {
            failure_ = std::current_exception();
            StopParser();
        }
    }
    std::exception_ptr TakeFailure() { return std::exchange(failure_, nullptr); }

private:
    std::map<std::uint8_t, std::uint32_t>& equip_;
    bool done_ = false;
    std::exception_ptr failure_;
};

} // namespace

bool CItmlEquipReader::Load(const std::string& source, std::map<std::uint8_t, std::uint32_t>& equip)
{
    std::string text = source;
    if (bren::HasSuffixNoCase(source, ".itml") && !ReadResourceText(source, text))
        return false;
    CFirstItemReader reader(equip);
    const bool parsed = reader.Parse(text.data(), static_cast<int>(text.size()), true) != 0;
    if (std::exception_ptr failure = reader.TakeFailure())
        std::rethrow_exception(failure);
    return parsed;
}

std::function<std::int32_t()>& FocusHeroSource()
{
    static std::function<std::int32_t()> source = [] {
        const bren::ref_object<CHero> hero = GetPlayer().GetActiveHeroRef();
        return hero ? hero->GetId() : CPlayer::kActiveHero;
    };
    return source;
}

std::function<VisualRef(std::int32_t, const VmodRef&)>& HeroVisualMaker()
{
    static std::function<VisualRef(std::int32_t, const VmodRef&)> maker = [](std::int32_t heroId,
                                                                           const VmodRef& vmod) {
        if (!GetPlayer().FindHero(heroId))
            throw bren::Common::CNullPointerException("null", "na", 0);
        CHeroRecord* record = GetHeroTable().Find(heroId);
        if (record == nullptr)
            return VisualRef(new CModelVisual());
        VmodRef modification = vmod;
        VisualRef visual;
        record->BuildVisual(visual, nullptr, modification);
        return visual;
    };
    return maker;
}

} // namespace thv
