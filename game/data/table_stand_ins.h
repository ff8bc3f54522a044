#pragma once
// The least bodies of what the hero, enemy and quest records use but later issues build: each is
// marked with the issue that replaces it. Tests reach their public members as test doubles.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/ref_object.h"

namespace thv {

class CItem;

// Stand-in: the AI definition (issue 55) replaces this; it knows only the file it was made from.
class CAiml {
public:
    explicit CAiml(const std::string& fileName);
    const std::string& GetFileName() const { return fileName_; }

    // What mob cores use of the definition (below, up to the end of the class). Stand-in: the
    // real definition (issue 55) builds these members; they hold only what mob cores read:
    // actions by key with their display names, and the schemes as read (element name,
    // attributes, children), grouped by index.
    struct Action {
        std::string key;
        std::string name;
    };
    struct Element {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<Element> children;
    };
    // Stand-in: the copy of the definition (issue 55).
    CAiml(const CAiml&) = default;
    // Stand-in: CAiml::Load (issue 55); rules-only reads only "scheme", "if", "do" and "dotable".
    bool Load(const std::string& text, bool rulesOnly = false);
    // Stand-in: CAiml::SetupMoveMotions (issue 55); the stand-in has nothing to link.
    void SetupMoveMotions() {}
    // Stand-in: CAiml::FindAction (issue 55).
    bren::ref_object<Action> FindAction(const std::string& key) const;
    // Stand-in: the rule-point capacity (issue 55).
    std::int32_t GetRulePointCapacity() const { return rulePoints_; }
    void SetRulePointCapacity(std::int32_t points) { rulePoints_ = points; }
    // Stand-in: CAiml::PruneNumberedActions and CAiml::WriteXml (issue 57).
    void PruneNumberedActions(const std::vector<std::int32_t>& keep);
    void WriteXml(bren::ref_object<Element>& out, std::string* text) const;
    const std::map<std::string, bren::ref_object<Action>>& GetActions() const { return actions_; }
    const std::map<std::int32_t, std::vector<Element>>& GetSchemeGroups() const { return schemes_; }

private:
    std::string fileName_;
    std::int32_t rulePoints_ = 0;
    std::map<std::string, bren::ref_object<Action>> actions_;
    std::map<std::int32_t, std::vector<Element>> schemes_;
};
// Stand-in: ParseActNumber (issue 57): N of a key "act" + N (N >= 0), else -1.
std::int32_t ParseActNumber(const std::string& key);

// Stand-in: the reward lottery of the mission subsystem (issue 88) replaces this. It reads the
// "%d:%d" entries (item id, weight) and draws one with a generator of its own seeded by the seed.
class CLotteryTable {
public:
    explicit CLotteryTable(const std::string& text);
    // Item id 0 (or no entry) draws nothing and leaves out empty. A value in 0..1 is the item's
    // rate, any other value lets the draw pick one.
    bren::ref_object<CItem>& Draw(bren::ref_object<CItem>& out, std::uint32_t seed, float value) const;
    // "id:weight" entries joined by ","; the argument is the real lottery's.
    std::string& Describe(std::string& out, std::int32_t argument) const;

    const std::vector<std::pair<std::int32_t, std::int32_t>>& GetEntries() const { return entries_; }

private:
    std::vector<std::pair<std::int32_t, std::int32_t>> entries_;
};

} // namespace thv
