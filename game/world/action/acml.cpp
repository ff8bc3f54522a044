/*
 * Turns an action document into act nodes plus the voice, motion, cursor and range values that go
 * with them. The constructor fetches the text and parses it; the parser calls back into
 * OnStartElement and OnTextBeforeEnd, which fill the members and collect one CActionDef per
 * top-level action. BuildNodes then makes the nodes from that list, so it has to run after the
 * parse. Apply only clones the finished nodes, which lets one definition serve many characters.
 */
#include "game/world/action/acml.h"

#include <cstring>
#include <utility>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/stream_util.h"
#include "game/data/job_skill_tables.h"
#include "game/item/item_tables.h"
#include "game/resource/media.h"
#include "game/world/action/act_node.h"
#include "game/world/characters/character.h"

namespace thv {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

struct TypeWord {
    const char* word;
    std::uint32_t flags;
};

constexpr TypeWord kTypeWords[] = {
    {"charm", 0x2000},    {"marionette", 0x4000}, {"dn_magic", 0x8000}, {"dn_action", 0x10000},
    {"dn_move", 0x20000}, {"core", 0x40000},      {"change", 0x80000},  {"blind", 0x100000},
};

} // namespace

bool IsCompiledText(const std::string& text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    // The npos test has to come first, because compare throws for a start beyond the end. A text
    // shorter than four characters simply compares unequal.
    return start != std::string::npos && text.compare(start, 4, "G0x1") == 0;
}

std::uint32_t ActionTypeFlags(const std::string& word)
{
    if (word.empty())
        return 0;
    for (const TypeWord& t : kTypeWords)
        if (word == t.word)
            return t.flags;
    // The complement of the table: its eight flags fill bits 13 to 20, together 0x1FE000, and this
    // value is every other bit. A flag added to the table must therefore also be cleared here, or
    // unknown words would carry it.
    return 0xFFE01FFFu;
}

std::string ResolveSkillActionName(const std::string& name)
{
    if (name.size() < 3 || name[2] != ':')
        return name;
    const std::string prefix = name.substr(0, 2);
    std::uint32_t number = 0;
    // For "ws:12" the prefix is "ws" and the number is read from the character after the colon,
    // giving 12. An unknown prefix or an unreadable number hands the name back unchanged.
    if ((prefix != "ws" && prefix != "ms" && prefix != "js") || !bren::ParseUInt(name.c_str() + 3, number))
        return name;
    if (prefix == "js") {
        const CJobSkillRecord* record = GetJobSkillTable().Find(number);
        if (record && !record->action.empty())
            return record->action->GetName();
        return name;
    }
    // A definition that names its own record would read that record again while it is read.
    static bool resolving = false;
    // One flag serves both tables, so a "ws" lookup that leads to an "ms" name also stops here and
    // keeps that inner name as written. The "js" branch has returned earlier and does not take
    // part.
    if (resolving)
        return name;
    resolving = true;
    const CSkillRecordBase* record = nullptr;
    try {
        record = prefix == "ws" ? static_cast<const CSkillRecordBase*>(GetSkillTable().Find(number))
                                : GetMagicTable().Find(number);
    } catch (...) {
        // The flag must drop on this path too; left set, every later "ws" and "ms" name would stay
        // unresolved.
        resolving = false;
        throw;
    }
    resolving = false;
    if (record && !record->action.empty() && !record->action->GetName().empty())
        return record->action->GetName();
    return name;
}

CAcml::CAcml(const std::string& source, std::uint32_t flags, const luaL_Reg* extraActs)
    : CXmlReader(nullptr), flags_(flags), extraActs_(extraActs)
{
    if (source.empty())
        return;
    std::string buffer;
    const bool isFile = (flags & kAcmlOutsideText) == 0 && bren::HasSuffixNoCase(source, ".acml");
    if (isFile) {
        fileName_ = source;
        bren::StreamRef stream = OpenResource(source);
        bren::ThrowIfNotFound(stream, source);
        const DWORD size = stream->GetSize();
        // An empty file ends like an empty source: nothing is parsed, no nodes are built and no
        // "Failed Parse:" line is logged.
        if (size == 0)
            return;
        // The parser takes an int length.
        if (size == bren::STREAM_UNKNOWN || size > 0x7fffffffu)
            throw bren::Common::CException("Failed Read:" + source);
        buffer.resize(size);
        if (!stream->Read(buffer.data(), size))
            throw bren::Common::CException("Failed Read:" + source);
    } else {
        if (source.size() > 0x7fffffffu)
            throw bren::Common::CException("Failed Read:acml");
        buffer = source;
    }

    // The list must exist before Parse, since ReadAction appends to it without a check.
    definitions_.reset(new std::vector<CActionDef>());
    const bool parsed = Parse(buffer.data(), static_cast<int>(buffer.size()), true) == 1;
    // A failure kept from a callback comes first, so a missing required attribute throws and no
    // nodes are built. A document that is merely malformed goes on, and the actions collected up
    // to the break still become nodes.
    RethrowFailure();
    if (!parsed)
        bren::WriteLog("Failed Parse:" + (isFile ? source : std::string("acml")));
    BuildNodes();
    definitions_.release();
}

CAcml::~CAcml() = default;

bren::ref_object<CAcml> LoadActionFile(const std::string& file, const std::string& owner)
{
    try {
        return bren::ref_object<CAcml>(new CAcml(file));
    } catch (const bren::Common::CException&) {
        // Only CException is turned into an empty result; other exceptions, such as
        // std::bad_alloc, still reach the caller.
        bren::WriteLog("Failed Load:" + file + " (" + owner + ")");
        return bren::ref_object<CAcml>();
    }
}

std::int32_t CAcml::PickVoice() const
{
    // The check also protects the modulo below from a zero size. With 3 voices, a random 7 picks
    // index 1.
    if (voices_.empty())
        return -1;
    return static_cast<std::int32_t>(voices_[bren::GetRandom().Next() % voices_.size()]);
}

void CAcml::Apply(CCharacter* character, const ActionVariablesRef& variables, const WorldObjectEntry& victim) const
{
    // The target is read at the moment of applying, not when the definition was loaded, and one
    // call passes the same target for the whole list.
    const WorldObjectEntry target = character->GetBrainTarget();
    character->GetActionList().AddClones(actNodes_, target, variables, victim);
}

void CAcml::OnStartElement(const char* name, const char** attributes)
{
    // Required can throw in the middle of a parser callback, so the work runs under RunGuarded,
    // and the constructor asks for the failure once Parse has returned.
    RunGuarded([&] { ReadElement(name, attributes); }, true);
}

void CAcml::ThrowNotFound(const char* name) const
{
    throw bren::Common::CException(
        bren::FormatString("NotFound:%s(%d)", name, static_cast<int>(GetCurrentLineNumber())));
}

std::string CAcml::Required(const char** attributes, const char* name)
{
    std::string value;
    if (!GetAttribute(attributes, name, value))
        ThrowNotFound(name);
    return value;
}

std::string CAcml::Optional(const char** attributes, const char* name)
{
    std::string value;
    GetAttribute(attributes, name, value);
    return value;
}

// Elements are told apart by name alone, whatever their parent, and unknown names are passed over.
// A repeated wait, info or cursor element starts again from its defaults, while voices add up.
void CAcml::ReadElement(const char* name, const char** attributes)
{
    std::string value;
    if (std::strcmp(name, "acml") == 0) {
        if (GetAttribute(attributes, "name", value))
            name_ = ResolveSkillActionName(value);
    } else if (std::strcmp(name, "voice") == 0) {
        std::uint32_t id = 0;
        value = Required(attributes, "id");
        if (!bren::ParseUInt(value.c_str(), id)) // unreadable counts as absent
            ThrowNotFound("id");
        voices_.push_back(id);
    } else if (std::strcmp(name, "wait") == 0) {
        waitCount_ = 0;
        if (GetAttribute(attributes, "count", value) && !bren::ParseInt(value.c_str(), waitCount_))
            waitCount_ = 0;
    } else if (std::strcmp(name, "animation") == 0) {
        animationName_ = Required(attributes, "name");
        if (GetAttribute(attributes, "followL", value))
            followL_ = value;
        if (GetAttribute(attributes, "followF", value))
            followF_ = value;
        animationWait_ = 0;
        if (GetAttribute(attributes, "wait", value) && !bren::ParseInt(value.c_str(), animationWait_))
            animationWait_ = 0;
        // A cancel motion only means something beside an invoke motion.
        if (GetAttribute(attributes, "invoke", value) && !value.empty()) {
            invoke_ = value;
            if (GetAttribute(attributes, "cancel", value))
                cancel_ = value;
        }
    } else if (std::strcmp(name, "info") == 0) {
        // The 2 applies only when an info element is present; without info or cursor, range_ stays
        // 0. A later cursor element without a range sets it back to 0.
        range_ = 2.0f;
        if (GetAttribute(attributes, "range", value) && !bren::ParseFloat(value.c_str(), range_))
            range_ = 2.0f;
        float degrees = 180.0f;
        if (GetAttribute(attributes, "angle", value) && !bren::ParseFloat(value.c_str(), degrees))
            degrees = 180.0f;
        // 90 degrees become about 1.5708. The fallback of 180 gives the same half turn that angle_
        // holds when there is no info element.
        angle_ = degrees * kDegreesToRadians;
    } else if (std::strcmp(name, "cursor") == 0) {
        cast_ = 0;
        if (GetAttribute(attributes, "cast", value) && !bren::ParseInt(value.c_str(), cast_))
            cast_ = 0;
        speed_ = 0.0f;
        if (GetAttribute(attributes, "speed", value) && !bren::ParseFloat(value.c_str(), speed_))
            speed_ = 0.0f;
        range_ = 0.0f;
        if (GetAttribute(attributes, "range", value) && !bren::ParseFloat(value.c_str(), range_))
            range_ = 0.0f;
        area_ = 0.0f;
        if (GetAttribute(attributes, "area", value) && !bren::ParseFloat(value.c_str(), area_))
            area_ = 0.0f;
    } else if (std::strcmp(name, "action") == 0) {
        ReadAction(attributes);
    } else if (std::strcmp(name, "giveup") == 0) {
        giveUpTime_ = 300;
        if (GetAttribute(attributes, "time", value) && !bren::ParseInt(value.c_str(), giveUpTime_))
            giveUpTime_ = 300;
    }
}

void CAcml::ReadAction(const char** attributes)
{
    CActionDef def;
    def.source = fileName_.empty() ? std::string("acml") : fileName_;
    def.line = GetCurrentLineNumber();
    std::string value;
    // Each parser leaves the default in place when the text does not read.
    if (GetAttribute(attributes, "id", value))
        bren::ParseInt(value.c_str(), def.id);
    if (GetAttribute(attributes, "ref", value))
        bren::ParseInt(value.c_str(), def.anchor);
    def.positionText = Optional(attributes, "pos");
    if (GetAttribute(attributes, "projectland", value))
        def.projectToLand = bren::ParseBool(value.c_str());
    if (GetAttribute(attributes, "delay", value))
        bren::ParseInt(value.c_str(), def.delay);
    def.signal = Optional(attributes, "signal");
    if (GetAttribute(attributes, "dependency", value))
        def.dependency = bren::ParseBool(value.c_str());
    if (GetAttribute(attributes, "target", def.target)) {
        // An area node: how long and how far it reaches must be given.
        if (!bren::ParseInt(Required(attributes, "time").c_str(), def.time))
            ThrowNotFound("time");
        // Unlike time and area, cycle may be left out; the largest 32-bit value then stays in
        // place.
        if (GetAttribute(attributes, "cycle", value))
            bren::ParseInt(value.c_str(), def.cycle);
        if (!bren::ParseFloat(Required(attributes, "area").c_str(), def.area))
            ThrowNotFound("area");
    }
    if (GetAttribute(attributes, "icon", value)) {
        def.icons.reset(new std::vector<std::string>());
        bren::TokenizeString(value, *def.icons, {","}, {"'", "\""}, false);
    }
    if (GetAttribute(attributes, "odds", value))
        bren::ParseFloat(value.c_str(), def.odds);
    if (GetAttribute(attributes, "lvlimit", value))
        bren::ParseInt(value.c_str(), def.levelLimit);
    def.typeFlags = ActionTypeFlags(Optional(attributes, "type"));

    // Only one level of nesting is kept: deeper elements replace the nested definition.
    if (actionDepth_ == 0 || definitions_->empty())
        definitions_->push_back(std::move(def));
    else
        definitions_->back().nested.reset(new CActionDef(std::move(def)));
    // Counted at every level, also for an element that has just replaced a nested definition, so
    // that OnTextBeforeEnd can tell whose text is ending.
    ++actionDepth_;
}

bool CAcml::OnTextBeforeEnd(const char* name, const std::string& text)
{
    // The depth falls only when an action ends with text: an element ended without any text
    // keeps it, so the next action nests (files rely on this).
    if (HasFailed() || std::strcmp(name, "action") != 0 || !definitions_)
        return true;
    // The value before the decrement is the level of the ending element: 1 for an outer action, 2
    // for a nested one.
    const std::int32_t depth = actionDepth_--;
    if (definitions_->empty())
        return true;
    CActionDef& last = definitions_->back();
    // Text of an outer action is used only while it has no nested definition. Two opened actions
    // bring the depth to 2; the inner text goes to the nested script and leaves 1, and text ending
    // the outer action is then ignored. Text from level 3 or deeper is dropped as well.
    if (depth == 1 && last.nested.empty())
        SetScript(last, text);
    else if (depth == 2 && !last.nested.empty())
        SetScript(*last.nested, text);
    return true;
}

void CAcml::SetScript(CActionDef& definition, const std::string& text)
{
    definition.outsideText = (flags_ & kAcmlOutsideText) != 0;
    if (!definition.outsideText) {
        definition.script.SetText(text);
        return;
    }
    if (IsCompiledText(text)) {
        bren::WriteLog(bren::FormatString("Refused Bytecode:%s(%u)", definition.source.c_str(), definition.line));
        // Only the script is left out; the definition stays in the list and still becomes a node.
        return;
    }
    definition.script.SetSourceText(text);
}

// A record is complete only after the parse, because its script text and nested definition arrive
// later than its start element.
void CAcml::BuildNodes()
{
    const bool runScripts = (flags_ & kAcmlSkipSetupScripts) == 0;
    for (const CActionDef& def : *definitions_)
        actNodes_.push_back(ActionRef(new CActNode(def, runScripts, extraActs_)));
}

} // namespace thv
