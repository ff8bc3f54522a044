/*
 * Keeps one part id per body region and turns that choice into a loaded visual definition. Resolve
 * maps the ids to table records, pulls in the parts they depend on, lets SelectVariants match
 * neighbouring parts, then loads the outcome into the definition. The chosen parts are left
 * untouched, so a set can be resolved again after a change or for another gender.
 */
#include "game/world/visual/model_part_set.h"

#include <set>
#include <string>

#include "framework/core/log.h"

namespace thv {

namespace {

constexpr std::uint8_t kSlotArmor = 30;
constexpr std::uint8_t kSlotGlove = 40;
constexpr std::uint8_t kSlotShoes = 50;
constexpr std::uint8_t kSlotLeg = 100;
constexpr std::uint8_t kSlotBase = 110;

} // namespace

const CRegionRecord* FindRegionRecord(std::uint32_t id)
{
    CRegionTable& table = GetRegionTable();
    const CRegionRecord* record = table.Find(id);
    // FirstMissing is asked only after a failed lookup, which keeps the log to one line per id.
    if (record == nullptr && table.FirstMissing(id))
        bren::WriteLog("NotFound:region(" + std::to_string(id) + ")\n");
    return record;
}

CModelPartSet::CModelPartSet(const VmodRef& vmod) : definition_(new CViml(vmod)) {}

CModelPartSet::CModelPartSet(const VimlRef& definition)
    : definition_(definition ? definition : VimlRef(new CViml()))
{
}

CModelPartSet::~CModelPartSet() = default;

std::unique_ptr<CModelPartSet> CModelPartSet::Clone() const { return std::make_unique<CModelPartSet>(*this); }

std::uint32_t CModelPartSet::Find(std::uint8_t region) const
{
    auto it = parts_.find(region);
    return it == parts_.end() ? 0 : it->second;
}

std::uint32_t CModelPartSet::Set(std::uint8_t region, std::uint32_t baseId)
{
    // A region without a part gets a fresh 0 here, so the first Set returns 0. Setting 0 keeps an
    // entry with id 0, whereas Remove erases it.
    std::uint32_t& part = parts_[region];
    return std::exchange(part, baseId);
}

std::uint32_t CModelPartSet::Remove(std::uint8_t region)
{
    auto it = parts_.find(region);
    if (it == parts_.end())
        return 0;
    const std::uint32_t previous = it->second;
    parts_.erase(it);
    return previous;
}

bool CModelPartSet::Resolve(std::uint8_t gender)
{
    Resolved resolved;
    // Keyed by the record's slot, not by the region of the set: if two records share a slot, the
    // part of the higher region wins.
    for (const auto& [region, id] : parts_)
        if (const CRegionRecord* record = FindRegionRecord(id))
            resolved[record->slot] = {record, 0};
    // Entries added above the slot at hand are reached later in the walk; one at or below it is
    // not visited again, so circles end.
    for (auto it = resolved.begin(); it != resolved.end(); it = resolved.upper_bound(it->first)) {
        // Held separately because a dependency in the same slot overwrites it->second during the
        // loop.
        const bren::ref_object<std::vector<std::uint32_t>> dependencies = it->second.first->dependencies;
        if (!dependencies)
            continue;
        // A dependency replaces whatever its slot held, even a chosen part. From slot 30, one in
        // slot 40 has its own dependencies followed later; one in slot 20 is loaded without them.
        for (std::uint32_t id : *dependencies)
            if (const CRegionRecord* dependency = FindRegionRecord(id))
                resolved[dependency->slot] = {dependency, 0};
    }
    // Must follow the walk, which adds slots and resets variants to 0.
    SelectVariants(resolved);
    definition_->Clear();
    for (const auto& [slot, entry] : resolved)
        // A region without a model (a ring) shows nothing.
        if (!entry.first->name.empty() && !definition_->Load(entry.first->name, gender, entry.second))
            return false;
    return true;
}

void CModelPartSet::SelectVariants(Resolved& resolved)
{
    auto at = [&](std::uint8_t slot) -> std::pair<const CRegionRecord*, std::uint8_t>* {
        auto it = resolved.find(slot);
        return it == resolved.end() ? nullptr : &it->second;
    };
    auto armor = at(kSlotArmor), glove = at(kSlotGlove), shoes = at(kSlotShoes), leg = at(kSlotLeg),
         base = at(kSlotBase);
    // A missing slot keeps variant 0 and answers its selectors as 0.
    if (armor != nullptr) {
        // The armor decides for both neighbours: selector 0 gives glove and base variant 1, any
        // other value gives 2.
        const std::uint8_t variant = armor->first->gloveBaseSelector == 0 ? 1 : 2;
        if (glove != nullptr)
            glove->second = variant;
        if (base != nullptr)
            base->second = variant;
    }
    if (shoes == nullptr)
        return;
    std::uint8_t legVariant = 0;
    std::uint8_t shoesVariant = 0;
    switch (shoes->first->legSelector) {
    case 0:
        legVariant = 1;
        // The only case where the leg has a say: with legSelector 0 and a leg whose shoesSelector
        // is 3, the shoes get 2 and the leg 1.
        shoesVariant = leg != nullptr && leg->first->shoesSelector != 0 ? 2 : 1;
        break;
    case 1:
        legVariant = 2;
        shoesVariant = 1;
        break;
    case 2:
        legVariant = 3;
        shoesVariant = 1;
        break;
    // A selector above 2 leaves shoes and leg at variant 0.
    default:
        break;
    }
    shoes->second = shoesVariant;
    if (leg != nullptr)
        leg->second = legVariant;
}

} // namespace thv
