#pragma once
// One plan of an AI definition: conditions that choose a target and the commands to carry out
// against it, or a weighted table of alternative command lists. Its scripts run once, when the
// definition is linked, and build its conditions and commands through the "ai" library.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/xml_writer.h"
#include "framework/scene/weight_table.h"
#include "framework/script/script_chunk.h"
#include "game/world/ai/scheme_command.h"
#include "game/world/ai/scheme_node.h"

namespace bren {
class CLuaState;
}

namespace thv {

class CAiBrain;
class CAiml;

// Weighted alternative command lists: entry i of the weights belongs to list i.
struct CDoTable {
    std::vector<bren::ref_object<SchemeCommandList>> lists;
    bren::CWeightTable weights;
};
using DoTableRef = bren::ref_object<CDoTable>;

class CAiScheme {
public:
    // The editor offers to add a condition, or a command, while a scheme holds fewer.
    static constexpr std::int32_t kEntryLimit = 3;

    explicit CAiScheme(std::int32_t rate);
    CAiScheme(const CAiScheme&) = delete;
    CAiScheme& operator=(const CAiScheme&) = delete;
    virtual ~CAiScheme();

    std::int32_t GetRate() const { return rate_; }
    // The condition script. Text from the game's own data may be a compiled chunk ("G0x1...");
    // other text is only ever compiled as source.
    void SetScript(const std::string& text, bool gameData = true);
    void AddDoRow(const std::string& script, std::int32_t rate, bool gameData = true);
    // To the do row being built, else to the command list.
    void AddCommand(const SchemeCommandRef& command);
    void AddCondition(const SchemeNodeRef& node) { conditions_.push_back(node); }
    // Replaces the do-table (a scheme keeps the last one given).
    void SetDoTable(const DoTableRef& table) { doTable_ = table; }

    // Runs the scripts once (later builds change nothing).
    void Build(CAiml& definition);
    // True when the conditions find a target character for the brain, stored in result.
    bool Evaluate(CAiBrain& brain, CharacterEntry& result) { return Evaluate(brain, result, true); }
    // stepwise false: every node filters the whole list of candidates, even where they could be
    // taken one at a time; both answer alike (the plain form, for comparison).
    bool Evaluate(CAiBrain& brain, CharacterEntry& result, bool stepwise);
    bool CanStartAll(CAiBrain& brain, const CharacterEntry& target);
    // The target becomes the brain's current target and the commands join its queue.
    bool Adopt(CAiBrain& brain, const CharacterEntry& target);
    // "scheme" with each condition's "if" and each command's "do" (the rate is not written).
    bren::XmlNodeRef ToXml() const;
    std::int32_t CountEntries() const;

    // ---- the partner-AI editor's list operations
    std::int32_t GetConditionCount() const { return static_cast<std::int32_t>(conditions_.size()); }
    std::int32_t GetCommandCount() const { return static_cast<std::int32_t>(commands_.size()); }
    // The target code of the first condition; 0 without conditions.
    std::uint32_t GetFirstTarget() const;
    const SchemeNodeRef& GetCondition(std::int32_t index) const { return conditions_.at(static_cast<std::size_t>(index)); }
    const SchemeCommandRef& GetCommand(std::int32_t index) const { return commands_.at(static_cast<std::size_t>(index)); }
    void ReplaceCondition(std::int32_t index, const SchemeNodeRef& node);
    void ReplaceCommand(std::int32_t index, const SchemeCommandRef& command);
    void EraseCondition(std::int32_t index);
    void EraseCommand(std::int32_t index);
    // The first condition rebuilt from its own record with the new target code.
    void Retarget(std::uint32_t target);
    // A scheme of its own with the same rate, lists and scripts (the nodes, commands and
    // do-table shared, as edits put new ones in place rather than change them): what the
    // editor changes instead of a rule other definitions share.
    bren::ref_object<CAiScheme> Copy() const;

    const std::vector<SchemeNodeRef>& GetConditions() const { return conditions_; }
    const SchemeCommandList& GetCommands() const { return commands_; }
    const DoTableRef& GetDoTable() const { return doTable_; }
    // The node a battle map's candidates pass last: only those it keeps can be the pick.
    const SchemeNodeRef& GetReachFilter() const { return reachable_; }
    bool HasScripts() const { return !script_.IsEmpty() || !doRows_.empty(); }

    // The libraries a build script gets ("ai" through the host table). Tests give a stub.
    using LibraryOpener = void (*)(bren::CLuaState& state);
    static void SetLibraryOpener(LibraryOpener opener);

private:
    // The most nodes a stepwise walk follows (one bit each for the gates it has passed).
    static constexpr std::size_t kStepwiseNodes = 32;
    // One evaluation's walk over the candidates (in ai_scheme.cpp).
    class CandidateWalk;

    struct DoRow {
        bren::CScriptChunk script;
        std::int32_t rate;
    };

    void RunScript(CAiml& definition, bren::CScriptChunk& script);

    std::int32_t rate_;
    std::vector<SchemeNodeRef> conditions_;
    DoTableRef doTable_;
    SchemeCommandList commands_;
    bren::CScriptChunk script_;
    std::vector<DoRow> doRows_;
    SchemeNodeRef reachable_;
    SchemeCommandList* buildList_ = nullptr;
    bool reportedEmptyTable_ = false;
};

using AiSchemeRef = bren::ref_object<CAiScheme>;

} // namespace thv
