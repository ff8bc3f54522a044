#pragma once
// Model part sets: the part model chosen for each body region of one character, and the visual
// definition that receives them. Resolving a set follows the parts' dependencies through the
// region table, picks the variants of neighbouring parts and loads every part's definition.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "framework/core/ref_object.h"
#include "game/data/region_tables.h"
#include "game/world/visual/viml.h"

namespace thv {

using VimlRef = bren::ref_object<CViml>;

// The record of a model id in "region.tbl"; null for an id without one (logged once per id).
const CRegionRecord* FindRegionRecord(std::uint32_t id);

class CModelPartSet {
public:
    // A new definition bound to the modification (which may be empty); no parts.
    explicit CModelPartSet(const VmodRef& vmod);
    // The given definition, or a new one without modification when it is empty.
    explicit CModelPartSet(const VimlRef& definition = VimlRef());
    // Copies share the definition.
    CModelPartSet(const CModelPartSet&) = default;
    CModelPartSet& operator=(const CModelPartSet&) = default;
    virtual ~CModelPartSet();
    virtual std::unique_ptr<CModelPartSet> Clone() const;

    // 0 when the region has no part.
    std::uint32_t Find(std::uint8_t region) const;
    // The previous base id, or 0.
    std::uint32_t Set(std::uint8_t region, std::uint32_t baseId);
    std::uint32_t Remove(std::uint8_t region);
    // Loads every part's definition into the cleared definition; false at the first that fails
    // (the parts before it stay loaded).
    bool Resolve(std::uint8_t gender);

    // Slot -> (record, variant).
    using Resolved = std::map<std::uint8_t, std::pair<const CRegionRecord*, std::uint8_t>>;
    static void SelectVariants(Resolved& resolved);

    const std::map<std::uint8_t, std::uint32_t>& GetParts() const { return parts_; }
    CViml& GetDefinition() const { return *definition_; }
    const VimlRef& GetDefinitionRef() const { return definition_; }

private:
    std::map<std::uint8_t, std::uint32_t> parts_;
    VimlRef definition_;
};

} // namespace thv
