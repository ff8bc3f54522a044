#pragma once
// When a visitor (in practice the player character) counts as interacting with a script
// entity: walking into a sphere or box round it, pressing a button near or facing it, or pushing
// the stick against it for a while. The trigger script, when the definition has one, may veto.
#include <cstdint>
#include <map>

#include "framework/core/ref_object.h"
#include "framework/script/script_state.h"
#include "platform/d3dx/d3dx_math.h"

namespace bren {
class CInputDevice;
}

namespace thv {

class CCharacter;
class CScriptEntity;
class CWorldObject;

// What a visitor can be offered.
class CVisitTarget {
public:
    virtual ~CVisitTarget() = default;
    virtual bool Check(CCharacter& /*visitor*/) { return false; }
};

class CEntityTrigger;
using EntityTriggerRef = bren::ref_object<CEntityTrigger>;

class CEntityTrigger : public CVisitTarget {
public:
    // What the trigger keeps of one visitor between checks.
    struct Record {
        // Empties when the visitor goes: a new object at its id starts afresh.
        bren::ref_entry<CWorldObject> who;
        std::int8_t counter = 0;
        std::uint8_t inside = 0;
    };
    using Condition = bool (*)(CEntityTrigger& trigger, CCharacter& visitor, Record& record,
                               bren::CInputDevice* device);

    // Null for kinds outside 1..11.
    static EntityTriggerRef Create(CScriptEntity& entity, std::int32_t kind);

    bool Check(CCharacter& visitor) override;
    bool InBox(const D3DXVECTOR3& point) const;

    CScriptEntity& GetEntity() const { return entity_; }
    std::int32_t GetKind() const { return kind_; }
    std::size_t GetRecordCount() const { return records_.size(); }

private:
    CEntityTrigger(CScriptEntity& entity, std::int32_t kind, Condition condition)
        : entity_(entity), kind_(kind), condition_(condition)
    {
    }
    Record& FindRecord(CCharacter& visitor);

    CScriptEntity& entity_;
    std::int32_t kind_;
    Condition condition_;
    bren::ref_object<bren::CScriptState> state_;
    // By the visitor's id; records of visitors that have gone are dropped.
    std::map<std::uint32_t, Record> records_;
};

} // namespace thv
