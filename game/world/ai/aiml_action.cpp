/*
 * Builds AI actions, either from an element's attributes or from values passed in. The method text
 * decides the form: a two- or three-letter attack, a numbered reference into the skill, magic or
 * job skill table, an acml source, or otherwise a plain motion name. The first form that fits
 * wins, and the later attributes are read only by the last two. Charge and traits are settled
 * first because the table forms fill only what is still unset. Angles arrive in degrees and are
 * stored in radians.
 */
#include "game/world/ai/aiml_action.h"

#include <cfloat>
#include <climits>
#include <string>

#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/data/job_skill_tables.h"
#include "game/item/item_tables.h"
#include "game/player/xml_attributes.h"
#include "game/world/action/acml.h"
#include "game/world/ai/ai_brain.h"

namespace thv {

namespace {

// Numbers start at 1 and both constructors take one, so two actions built with the same key still
// differ.
std::int32_t NextIdentity()
{
    static std::int32_t next = 0;
    if (++next <= 0)
        next = 1;
    return next;
}

bool HasSuffix(const std::string& text, const char* suffix)
{
    // The size test comes first, since the subtraction would wrap for a text shorter than the
    // suffix.
    const std::size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// Prefixes must be three characters long. At least one character has to follow, so "ws:" alone is
// no reference while "ws:12" yields 12.
bool ReadReference(const std::string& method, const char* prefix, std::uint32_t& number)
{
    return method.size() > 3 && method.compare(0, 3, prefix) == 0 && bren::ParseUInt(method.c_str() + 3, number);
}

} // namespace

// Words are joined by "|": "attack|magic" sets both bits. Unknown words are ignored and repeats
// change nothing.
std::uint32_t ParseTrait(const std::string& text)
{
    std::uint32_t bits = 0;
    for (const std::string& word : bren::Tokenize(text, "|", ""))
        if (word == "attack")
            bits |= TRAIT_ATTACK;
        else if (word == "magic")
            bits |= TRAIT_MAGIC;
        else if (word == "support")
            bits |= TRAIT_SUPPORT;
        else if (word == "regene")
            bits |= TRAIT_REGENE;
        else if (word == "raise")
            bits |= TRAIT_RAISE;
    return bits;
}

// Null for a method with neither prefix, which lets the constructor go on to the next form.
const CSkillRecordBase* FindSkillByReference(const std::string& method)
{
    std::uint32_t number = 0;
    if (ReadReference(method, "ws:", number))
        return GetSkillTable().Find(number);
    if (ReadReference(method, "ms:", number))
        return GetMagicTable().Find(number);
    return nullptr;
}

const CJobSkillRecord* FindJobSkillByReference(const std::string& method)
{
    std::uint32_t number = 0;
    if (ReadReference(method, "js:", number))
        return GetJobSkillTable().Find(number);
    return nullptr;
}

CAimlAction::CAimlAction(bren::CXmlReader& handler, const char** attributes) : identity_(NextIdentity())
{
    key_ = RequireAttribute(handler, attributes, "key");
    const std::string method = RequireAttribute(handler, attributes, "method");
    std::string trait;
    if (handler.GetAttribute(attributes, "trait", trait) && !trait.empty())
        traits_ = ParseTrait(trait);
    // A negative charge is shorthand for a magic action: -3 becomes charge 3 with the magic trait.
    // INT32_MIN has no positive counterpart, so it becomes INT32_MAX.
    std::int32_t charge = 0;
    GetAttributeInt(handler, attributes, "charge", charge);
    if (charge < 0) {
        traits_ |= TRAIT_MAGIC;
        charge = charge == INT32_MIN ? INT32_MAX : -charge;
    }
    charge_ = charge;

    // Accepts "wa" or "ra" plus one optional character: "wa2" is named by the text of "atkw"
    // followed by "-2", and the method itself is the motion. The angle is 45 degrees in radians.
    if ((method.size() == 2 || method.size() == 3) && method[1] == 'a' && (method[0] == 'w' || method[0] == 'r')) {
        name_ = LookupText(std::string("atk") + method[0]);
        if (method.size() == 3)
            name_ += std::string("-") + method[2];
        motion_ = method;
        dir_ = MOVE_LERP;
        range_ = 2.0f;
        angle_ = 0.7853982f;
        inheritance_ = 0;
        return;
    }
    if (const CSkillRecordBase* skill = FindSkillByReference(method)) {
        // The reference has already matched "ws:" or "ms:", so the first letter tells which table
        // it came from.
        if (method[0] == 'm')
            traits_ |= TRAIT_MAGIC;
        FromSkill(skill->name, skill->range, skill->tier, skill->angle, skill->action);
        return;
    }
    if (const CJobSkillRecord* jobSkill = FindJobSkillByReference(method)) {
        FromSkill(jobSkill->text1, jobSkill->range, jobSkill->byte1, jobSkill->angle, jobSkill->action);
        jobSkill_ = jobSkill;
        return;
    }
    handler.GetAttribute(attributes, "name", name_);
    bool inheritance = false;
    GetAttributeBool(handler, attributes, "inheritance", inheritance);
    inheritance_ = inheritance ? 1 : 0;
    handler.GetAttribute(attributes, "neutral", neutral_);
    if (HasSuffix(method, "acml")) {
        source_.reset(new CAcml(method));
        // A name held by the source overrides the "name" attribute; the attribute stays when the
        // source has none.
        if (!source_->GetName().empty())
            name_ = source_->GetName();
        range_ = source_->GetRange();
        if (source_->GetCast() >= 0) {
            angle_ = kNoAngle;
            dir_ = 0;
        } else {
            angle_ = source_->GetAngle();
            dir_ = MOVE_LERP;
        }
        motion_.clear();
        return;
    }
    motion_ = method;
    // Without a "range" attribute the reach is unlimited.
    range_ = FLT_MAX;
    GetAttributeFloatDefault(handler, attributes, "range", range_, FLT_MAX);
    float angle = 0.0f;
    angle_ = ScanAttribute(handler, attributes, "angle", angle) ? angle * kAimlDegree : kNoAngle;
    std::string dir;
    dir_ = (handler.GetAttribute(attributes, "dir", dir) && !dir.empty())
               ? static_cast<std::uint8_t>(MovementModeFromName(dir))
               : static_cast<std::uint8_t>(MOVE_LERP);
}

// The sign of the charge is read as in the attribute form. The traits test the parameter, because
// charge_ has already lost its sign.
CAimlAction::CAimlAction(const std::string& key, const std::string& name, const std::string& motion, std::uint8_t dir,
                         float range, std::int32_t charge, float angleDegrees, std::uint32_t traits,
                         std::uint8_t inheritance, const bren::ref_object<CAcml>& source)
    : key_(key),
      name_(name),
      motion_(motion),
      dir_(dir),
      range_(range),
      charge_(charge < 0 ? (charge == INT32_MIN ? INT32_MAX : -charge) : charge),
      inheritance_(inheritance),
      source_(source),
      identity_(NextIdentity()),
      traits_(charge < 0 ? (traits | TRAIT_MAGIC) : traits)
{
    if (!HasSuffix(motion_, "acml")) {
        if (dir_ == 0)
            dir_ = MOVE_LERP;
        if (angleDegrees > 0.0f)
            angle_ = angleDegrees * kAimlDegree;
        return;
    }
    // A source handed in spares loading one by name. A negative range asks for the source's own
    // reach: range 5 and area 2 give 7. The motion holds the source's name, so it is cleared last.
    if (source_.empty())
        source_.reset(new CAcml(motion_));
    if (range_ < 0.0f)
        range_ = source_->GetRange() + source_->GetArea();
    motion_.clear();
}

CAimlAction::~CAimlAction() = default;

void CAimlAction::FromSkill(const std::string& name, float range, std::uint8_t level, float angleDegrees,
                            const bren::ref_object<CAcml>& source)
{
    name_ = name;
    range_ = range;
    // An explicit charge wins; otherwise level 3 gives charge 5.
    if (charge_ == 0)
        charge_ = static_cast<std::int32_t>(level) + 2;
    source_ = source;
    motion_ = source_.empty() ? std::string() : source_->GetAnimationName();
    // A source with a cast of 0 or more takes no angle and no movement mode; an empty source takes
    // the skill's angle.
    if (!source_.empty() && source_->GetCast() >= 0) {
        angle_ = kNoAngle;
        dir_ = 0;
    } else {
        angle_ = angleDegrees * kAimlDegree;
        dir_ = MOVE_LERP;
    }
}

std::int32_t CAimlAction::GetChargeFrames() const
{
    if (charge_ <= 0)
        return 0;
    // Ten frames for each step above the first, capped at six: charge 1 gives 0, 2 gives 10, and 6
    // or more gives 50.
    return ((charge_ < 6 ? charge_ : 6) - 1) * 10;
}

} // namespace thv
