#pragma once
// One action of an AI definition: what motion (or action definition) it plays, how far it
// reaches, how the character faces and turns for it, its charge and its traits. Shared by
// handle between every key that names it and the commands that perform it.
#include <cstdint>
#include <string>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"

namespace thv {

class CAcml;
struct CJobSkillRecord;
class CSkillRecordBase;

enum : std::uint32_t {
    TRAIT_ATTACK = 1,
    TRAIT_MAGIC = 2,
    TRAIT_SUPPORT = 4,
    TRAIT_REGENE = 8,
    TRAIT_RAISE = 16,
};

// The exact words "attack", "magic", "support", "regene" and "raise" between "|", ORed.
std::uint32_t ParseTrait(const std::string& text);

// "ws:" + number in the skill table, "ms:" + number in the magic table; null otherwise.
const CSkillRecordBase* FindSkillByReference(const std::string& method);
// "js:" + number in the job-skill table; null otherwise.
const CJobSkillRecord* FindJobSkillByReference(const std::string& method);

// Degrees to radians as the definitions convert them.
inline constexpr float kAimlDegree = 0.017453292f;
// No facing check.
inline constexpr float kNoAngle = -100.0f;

class CAimlAction {
public:
    // From an "action" element: "key" and "method" required ("NotFound:attribute(line)").
    CAimlAction(bren::CXmlReader& handler, const char** attributes);
    // From values (the partner's basic attacks and skills): a negative charge counts as its
    // magnitude with the magic trait; an ".acml" motion loads its source when none is given
    // (range below 0: the source's range plus area) and plays nothing itself; a plain motion
    // turns direction 0 into lerp and a positive angle from degrees.
    CAimlAction(const std::string& key, const std::string& name, const std::string& motion, std::uint8_t dir,
                float range, std::int32_t charge, float angleDegrees, std::uint32_t traits, std::uint8_t inheritance,
                const bren::ref_object<CAcml>& source);
    CAimlAction(const CAimlAction&) = delete;
    CAimlAction& operator=(const CAimlAction&) = delete;
    virtual ~CAimlAction();

    const std::string& GetKey() const { return key_; }
    const std::string& GetName() const { return name_; }
    const std::string& GetMotion() const { return motion_; }
    std::uint8_t GetDir() const { return dir_; }
    float GetRange() const { return range_; }
    std::int32_t GetCharge() const { return charge_; }
    // Radians; -100 for no facing check.
    float GetAngle() const { return angle_; }
    bool GetInheritance() const { return inheritance_ != 0; }
    const std::string& GetNeutral() const { return neutral_; }
    const bren::ref_object<CAcml>& GetSource() const { return source_; }
    const CJobSkillRecord* GetJobSkill() const { return jobSkill_; }
    void SetJobSkill(const CJobSkillRecord* record) { jobSkill_ = record; }
    // The value brains compare actions by; unique per action while the process runs.
    std::int32_t GetIdentity() const { return identity_; }
    std::uint32_t GetTraits() const { return traits_; }
    // 0 for a charge of 0 or less, else (min(charge, 6) - 1) x 10.
    std::int32_t GetChargeFrames() const;

private:
    void FromSkill(const std::string& name, float range, std::uint8_t level, float angleDegrees,
                   const bren::ref_object<CAcml>& source);

    std::string key_;
    std::string name_;
    std::string motion_;
    std::uint8_t dir_ = 0;
    float range_ = 0.0f;
    std::int32_t charge_ = 0;
    float angle_ = kNoAngle;
    std::uint8_t inheritance_ = 0;
    std::string neutral_;
    bren::ref_object<CAcml> source_;
    const CJobSkillRecord* jobSkill_ = nullptr;
    std::int32_t identity_;
    std::uint32_t traits_ = TRAIT_ATTACK;
};

using AimlActionRef = bren::ref_object<CAimlAction>;

} // namespace thv
