#pragma once
// An AI definition in memory: the actions, scheme groups, rethinkable words, direction fixes and
// variables that ".aiml" documents build, the two move actions found on linking, and the choice
// of a scheme when a brain thinks. It is its own XML handler; documents load on top of what it
// holds. Definitions are shared by handle between brains; the named cache "aiml" keeps 20.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"
#include "framework/scene/typed_value.h"
#include "game/world/ai/ai_scheme.h"
#include "game/world/ai/aiml_action.h"

namespace thv {

class CAiBrain;
class CVariableStore;

// One direction fix per movement mode (its low four bits).
struct CDirFix {
    std::uint8_t mode = 0;
    float limit = 0.0f; // radians
    float rate = 0.0f;
};

using AimlActionMap = std::map<std::string, AimlActionRef>;
using SchemeList = std::list<AiSchemeRef>;
using SchemeGroups = std::map<std::int32_t, SchemeList>;

class CAiml : public bren::CXmlReader {
public:
    CAiml();
    // Loads the name when it is not empty, then links unless the document is a template.
    explicit CAiml(const std::string& name);
    // Maps, lists and direction fixes copied; actions, schemes, variables, the stay scheme and
    // the move actions shared with the original (a shared scheme the editor changes is copied
    // first: EditableRule).
    CAiml(const CAiml& other);
    CAiml& operator=(const CAiml&) = delete;
    ~CAiml() override;

    // A document ("<?xml" within the first four bytes) or a name ending in ".aiml". A name the
    // media does not hold: false, nothing logged. "Failed Read:" or "Failed Parse:" logged with
    // false otherwise. A missing required attribute throws "NotFound:attribute(line)".
    //
    // Rules-only loading is for text from saves and items: only typed "if" and "do",
    // "dotable" and "scheme" elements are read; element text and "src" are ignored, so nothing
    // of it runs as a script.
    bool Load(const std::string& text, bool rulesOnly = false);
    // "act_base.aiml".
    bool LoadDefault();
    // Builds every scheme (its scripts run once) and finds "move_slow" and "move_fast".
    void SetupMoveMotions();
    // Everything of the source added here ("src").
    void Merge(const CAiml& source);

    // Empty when the key holds nothing.
    AimlActionRef FindAction(const std::string& key) const;
    // The fast move beyond its range (squared distance compared), else the slow one.
    AimlActionRef GetMoveAction(float distanceSquared) const;
    bool IsRethinkable(const std::string& word) const;
    bren::CTypedValue& GetVariable(const std::string& name);
    // Chooses a scheme whose conditions hold and adopts it; false when none does.
    bool Think(CAiBrain& brain);

    bool IsTemplate() const { return template_ != 0; }
    const std::vector<CDirFix>& GetDirFixes() const { return dirFixes_; }
    const AimlActionMap& GetActions() const { return actions_; }
    const SchemeGroups& GetSchemeGroups() const { return groups_; }
    const std::set<std::string>& GetRethinkable() const { return rethinkable_; }
    CVariableStore& GetVariables() { return *variables_; }
    const AimlActionRef& GetSlowMove() const { return slowMove_; }
    const AimlActionRef& GetFastMove() const { return fastMove_; }
    const AiSchemeRef& GetStayScheme() const { return stayScheme_; }
    // The fighter's level as the definition sees it (a partner hero's table value plus its
    // job level / 5).
    std::int32_t GetLevel() const { return level_; }
    void SetLevel(std::int32_t level) { level_ = level; }
    std::int32_t GetRulePointCapacity() const { return rulePointCapacity_; }
    void SetRulePointCapacity(std::int32_t capacity) { rulePointCapacity_ = capacity; }

    // ---- rule editing: in the edited form every group holds one scheme (one rule) and the
    // group indexes run 0, 1, 2 ... in display order.
    // A copy of the group's list; empty when the index is absent.
    SchemeList GetSchemes(std::int32_t index) const;
    // Under the highest index + 1 (0 without groups).
    void AppendSchemeGroup(const SchemeList& list);
    // Before the group at the position (0-based in index order), then renumbered 0 ... n-1;
    // appended when the position is not below the group count.
    void InsertSchemeGroup(std::int32_t position, const SchemeList& list);
    // With renumber the remaining groups become 0 ... n-1 in their order.
    void RemoveSchemeGroup(std::int32_t index, bool renumber);
    // Exchanges the lists of the groups at the position and at position + delta (0-based in
    // index order) when both lie in 0 ... count - 1; false when nothing moved.
    bool SwapSchemeGroups(std::int32_t position, std::int32_t delta);
    // The scheme to change in place of the rule: the rule itself when this definition made it,
    // else (a rule a copy shares with the definition it was copied from) a copy of its own put in
    // the rule's place.
    AiSchemeRef EditableRule(const AiSchemeRef& rule);
    // Conditions plus commands of every group's first scheme; an empty group counts nothing.
    std::int32_t CountRulePoints() const;

    // ---- rule export and numbered actions
    // Erases every "act" + number action whose number is not listed.
    void PruneNumberedActions(const std::vector<std::int32_t>& keep);
    // Appends every numbered action, in key order.
    void CollectNumberedActions(std::vector<AimlActionRef>& out) const;
    // Stores the action under its own key, replacing the previous holder.
    void SetAction(const AimlActionRef& action);
    // out := "aiml" with each group's first scheme and its "index"; text (when given) := the
    // compressed export of the document. No group: out empty, text unchanged.
    void WriteXml(bren::XmlNodeRef& out, std::string* text) const;
    // An export text from a save or another user's item read back: inflated to at most 1 MiB,
    // then read as rules only; its rules are appended to the groups of the indexes they were
    // written with, beside the definition's own schemes. A rule written exactly as the group's own
    // scheme is that scheme coming back and is skipped; one left behind a group's first scheme is
    // logged, as no export writes it again. Every other rule read must be one the editor could
    // have made (IsEditableAiRule) and their points (conditions and commands of each) must stay
    // within the capacity. False, with the definition unchanged, otherwise.
    bool ImportRules(const std::string& text);

    // ---- the AI editor's view of the program: rule i is the first scheme of the i-th group.
    std::int32_t RuleCount() const { return static_cast<std::int32_t>(groups_.size()); }
    // Empty when there is no such rule.
    AiSchemeRef GetRule(std::int32_t index) const;
    // The "act" + number actions as (key, display name), in key order.
    std::vector<std::pair<std::string, std::string>> ActNames() const;

    // ---- the reader
    void OnStartElement(const char* name, const char** attributes) override;
    void OnEndElement(const char* name) override;
    bool OnTextBeforeEnd(const char* name, const std::string& text) override;
    // The text of an "if" or "do" element at its end; always consumed.
    bool OnElementText(const char* name, const std::string& text);

private:
    bool ParseDocument(const char* text, std::size_t length, const std::string& name);
    CAiScheme& CurrentScheme();
    void StartAiml(const char** attributes);
    void StartDirFix(const char** attributes);
    void StartAction(const char** attributes);
    void StartScheme(const char** attributes);
    void StartIf(const char** attributes);
    void StartDo(const char** attributes);

    std::uint8_t template_ = 0;
    std::int32_t rulePointCapacity_ = 0;
    std::int32_t level_ = 0;
    std::vector<CDirFix> dirFixes_;
    AimlActionMap actions_;
    SchemeGroups groups_;
    std::set<std::string> rethinkable_;
    bren::ref_object<CVariableStore> variables_;
    AiSchemeRef stayScheme_;
    AimlActionRef slowMove_;
    AimlActionRef fastMove_;
    AiSchemeRef currentScheme_;
    DoTableRef pendingTable_;
    // The schemes of the groups that the definition this one was copied from holds too.
    std::vector<AiSchemeRef> shared_;
    std::uint8_t textKind_ = 255;
    std::int32_t scriptRate_ = -1;
    // The document being read: rules only, and whether it came from the media.
    bool rulesOnly_ = false;
    bool fromMedia_ = false;
};

using AimlRef = bren::ref_object<CAiml>;

// A rule the AI editor could have made on the definition: 1 to 3 conditions of the condition
// kinds with known op and target bits, 1 to 3 "action", "chase" or "basic" rules, a "basic" rule
// naming an "act" + number action the definition holds, and no do-table.
bool IsEditableAiRule(const CAiml& definition, const CAiScheme& scheme);

// "act" + a number N >= 0 (decimal, or hexadecimal after "0x"): N; -1 for any other key.
std::int32_t ParseActNumber(const std::string& key);

// The cache's definition of the name, loaded on a miss (20 names are kept).
AimlRef GetAiDefinition(const std::string& name);
// Drops every cached definition (at exit; brains keep theirs).
void ClearAiDefinitions();

} // namespace thv
