#pragma once
// Action definitions (".acml"): what a skill, an attack or an AI action does, read once into
// action nodes that are afterwards only cloned into characters' action lists.
#include <cstdint>
#include <exception>
#include <list>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/script/script_chunk.h"
#include "game/world/action/action.h"

struct luaL_Reg;

namespace thv {

class CActNode;
class CCharacter;

// One "action" element. Copied by value into the reader's list; the nested definition and the
// icon names are shared by handle.
struct CActionDef {
    std::int32_t id = kNoActionKind;
    std::int32_t anchor = -3;
    std::string positionText;
    bool projectToLand = false;
    std::int32_t delay = 0;
    std::string signal;
    bool dependency = false;
    bren::CScriptChunk script;
    std::string target;
    std::int32_t time = 0;
    std::int32_t cycle = 2147483647;
    float area = 0.0f;
    bren::ref_object<CActionDef> nested;
    bren::ref_object<std::vector<std::string>> icons;
    float odds = -1.0f;
    std::int32_t levelLimit = 2147483647;
    std::uint32_t typeFlags = 0;

    // The definition's text came from outside the media: its scripts take no bytecode.
    bool outsideText = false;

    // Where the element stands, for the set-up script's reports.
    std::string source;
    std::uint32_t line = 0;
};

// Compiled text: Base64 of a Lua chunk ("G0x1"), possibly after the element's indentation.
bool IsCompiledText(const std::string& text);

// The type word of an "action" element: one of eight extra-state words, 0xFFE01FFF for any
// other word, 0 for none.
std::uint32_t ActionTypeFlags(const std::string& word);

// A definition name "ws:N", "ms:N" or "js:N" becomes the name of the definition that skill
// record N names; any other name, or one whose record is missing, stays as it is.
std::string ResolveSkillActionName(const std::string& name);

// How a definition's text is taken.
enum AcmlFlags : std::uint32_t {
    // Text from outside the media (AI exports, downloads, online data): never a file name, and
    // its set-up scripts are Lua source only (compiled "G0x1" text is refused with a log line).
    kAcmlOutsideText = 0x1,
    // The nodes are built without running their set-up scripts (readers of untrusted bytes).
    kAcmlSkipSetupScripts = 0x2,
};

class CAcml : public bren::CXmlReader {
public:
    // A source longer than ".acml" and ending with it (any case) is a file of the mount list
    // ("NotFound:" thrown when missing, "Failed Read:" when it cannot be read); any other source
    // is the document itself; an empty source is an empty definition. A document that is not
    // well-formed logs "Failed Parse:" with the file name (or "acml") and keeps what was read.
    // A required attribute that is missing throws "NotFound:attribute(line)". The set-up
    // scripts get the act library and the further bindings, when given (null-terminated).
    explicit CAcml(const std::string& source, std::uint32_t flags = 0, const luaL_Reg* extraActs = nullptr);
    ~CAcml() override;

    // The file name; empty for a document given as text.
    const std::string& GetFileName() const { return fileName_; }

    // A uniformly chosen voice; -1 when the definition lists none.
    std::int32_t PickVoice() const;
    // Clones the act nodes into the character's action list, aimed at the target the
    // character's brain holds (none when it holds none).
    void Apply(CCharacter* character, const ActionVariablesRef& variables, const WorldObjectEntry& victim) const;

    const std::string& GetName() const { return name_; }
    // Job skills that name a plain word instead of a file name the definition by that word.
    void SetName(const std::string& name) { name_ = name; }
    std::int32_t GetWaitCount() const { return waitCount_; }
    std::int32_t GetAnimationWait() const { return animationWait_; }
    const std::vector<std::uint32_t>& GetVoices() const { return voices_; }
    // Frames of the aiming cursor; -1 without a "cursor" element.
    std::int32_t GetCast() const { return cast_; }
    float GetSpeed() const { return speed_; }
    // "info" range or "cursor" range, whichever came later.
    float GetRange() const { return range_; }
    float GetArea() const { return area_; }
    // Radians.
    float GetAngle() const { return angle_; }
    const std::string& GetAnimationName() const { return animationName_; }
    // Skills carry only their animation name in an otherwise empty definition.
    void SetAnimationName(const std::string& name) { animationName_ = name; }
    const std::string& GetInvoke() const { return invoke_; }
    const std::string& GetCancel() const { return cancel_; }
    const std::string& GetFollowL() const { return followL_; }
    const std::string& GetFollowF() const { return followF_; }
    std::int32_t GetGiveUpTime() const { return giveUpTime_; }
    // One node per top-level "action" element, in document order (each a CActNode).
    const std::list<ActionRef>& GetActNodes() const { return actNodes_; }

    void OnStartElement(const char* name, const char** attributes) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;

private:
    void ReadElement(const char* name, const char** attributes);
    void ReadAction(const char** attributes);
    void SetScript(CActionDef& definition, const std::string& text);
    [[noreturn]] void ThrowNotFound(const char* name) const;
    // The attribute, or "NotFound:name(line)" thrown.
    std::string Required(const char** attributes, const char* name);
    std::string Optional(const char** attributes, const char* name);
    void BuildNodes();

    std::string fileName_;
    std::uint32_t flags_ = 0;
    const luaL_Reg* extraActs_ = nullptr;

    std::int32_t waitCount_ = 0;
    std::int32_t animationWait_ = 0;
    std::vector<std::uint32_t> voices_;
    std::string name_;
    std::int32_t cast_ = -1;
    float speed_ = 0.0f;
    float range_ = 0.0f;
    float area_ = 0.0f;
    float angle_ = 3.1415927f;
    std::string animationName_;
    std::string invoke_;
    std::string cancel_;
    std::string followL_;
    std::string followF_;
    std::list<ActionRef> actNodes_;
    std::int32_t giveUpTime_ = 300;
    std::int32_t actionDepth_ = 0;
    bren::ref_object<std::vector<CActionDef>> definitions_;
};

// A definition file of a table record or a use (one skill, hit, item or mob core): the file
// loaded, or empty with a "Failed Load:<file> (<owner>)" line when it is missing or cannot be
// read, so that one broken file refuses its one thing and never the game.
bren::ref_object<CAcml> LoadActionFile(const std::string& file, const std::string& owner);

} // namespace thv
