/*
 * Reads AI definitions from XML, decides what a brain does next, and lets rules be edited,
 * imported and exported. A load passes each element to OnStartElement, its text to OnElementText
 * and its end to OnEndElement, which together fill the numbered scheme groups and the keyed action
 * table. Scheme scripts wait until SetupMoveMotions builds them after the load, which a template
 * skips. Think then walks the groups in ascending number and adopts one scheme. Copies of a
 * definition share their schemes, so an edit must go through EditableRule first.
 */
#include "game/world/ai/aiml.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"
#include "framework/io/stream.h"
#include "game/app/compressed_text.h"
#include "game/player/variable_store.h"
#include "game/player/xml_attributes.h"
#include "game/resource/media.h"
#include "game/world/ai/action_command.h"
#include "game/world/ai/ai_brain.h"
#include "game/world/ai/rule_command.h"
#include "game/world/map/scene.h"
#include "game/world/visual/resource_cache.h"

namespace thv {

namespace {

// The names (file names or document texts) whose load is running, so that a "src" chain that
// returns to one of them stops instead of recursing without end.
std::multiset<std::string>& LoadingNames()
{
    static std::multiset<std::string> names;
    return names;
}

// Marks a name as loading for the length of one load. It erases by iterator, so it removes just
// its own entry; erasing by name would also drop the mark of an outer load of the same name.
class LoadingGuard {
public:
    explicit LoadingGuard(const std::string& name) : it_(LoadingNames().insert(name)) {}
    ~LoadingGuard() { LoadingNames().erase(it_); }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;

private:
    std::multiset<std::string>::iterator it_;
};

using bren::Common::ThrowNull;

// The stay fallback's condition: the nearest enemy. Made once, shared by every definition.
const SchemeNodeRef& StayCondition()
{
    static const SchemeNodeRef node = [] {
        AiConditionSpec record;
        record.type = COND_DISTANCE;
        // For a distance, OP_WORST keeps the smallest value and OP_TOP the greatest.
        record.op = OP_WORST;
        record.target = TARGET_ENEMY;
        return MakeConditionNode(record);
    }();
    return node;
}

} // namespace

CAiml::CAiml() : bren::CXmlReader(nullptr), variables_(new CVariableStore()) {}

// An empty name leaves an empty definition. A template is left unbuilt, so its schemes keep their
// scripts, and the definition that merges it builds them with its own action table in reach.
CAiml::CAiml(const std::string& name) : CAiml()
{
    if (name.empty())
        return;
    Load(name);
    if (!template_)
        SetupMoveMotions();
}

// Copies the tables but not the schemes and actions they refer to, which both definitions then
// share. The reader base starts fresh, and the flags of a running load are not taken over.
CAiml::CAiml(const CAiml& other)
    : bren::CXmlReader(nullptr),
      template_(other.template_),
      rulePointCapacity_(other.rulePointCapacity_),
      level_(other.level_),
      dirFixes_(other.dirFixes_),
      actions_(other.actions_),
      groups_(other.groups_),
      rethinkable_(other.rethinkable_),
      variables_(other.variables_),
      stayScheme_(other.stayScheme_),
      slowMove_(other.slowMove_),
      fastMove_(other.fastMove_),
      currentScheme_(other.currentScheme_),
      pendingTable_(other.pendingTable_),
      textKind_(other.textKind_),
      scriptRate_(other.scriptRate_)
{
    // Lists each scheme as shared, so that EditableRule copies it before its first edit. Only the
    // new definition gets this list; that of the source is not changed here.
    for (const auto& group : groups_)
        shared_.insert(shared_.end(), group.second.begin(), group.second.end());
}

CAiml::~CAiml() = default;

// Takes either a whole XML document or the name of an ".aiml" resource; the text itself decides
// which. The two flags are set just before the parse and hold for that parse alone, as
// ParseDocument resets them.
bool CAiml::Load(const std::string& text, bool rulesOnly)
{
    const bool document = bren::IsXmlText(text.data(), text.size());
    if (document) {
        LoadingGuard guard(text);
        rulesOnly_ = rulesOnly;
        // Decides how scripts are taken later: text handed in directly is compiled only as source,
        // while text from a resource may also be a compiled chunk.
        fromMedia_ = false;
        return ParseDocument(text.data(), text.size(), text);
    }
    if (!bren::HasSuffixNoCase(text, ".aiml")) {
        bren::WriteLog("Failed Read:" + text, "");
        return false;
    }
    bren::StreamRef stream = OpenResource(text);
    if (stream.empty())
        return false;
    const DWORD size = stream->GetSize();
    std::string bytes;
    // The size must be known, above 0 and no more than 0x7fffffff, the largest length that fits
    // the int given to the parser.
    bool read = size != 0 && size != bren::STREAM_UNKNOWN && size <= 0x7fffffffu;
    if (read) {
        bytes.resize(size);
        read = stream->Read(&bytes[0], size);
    }
    if (!read) {
        bren::WriteLog("Failed Read:" + text, "");
        return false;
    }
    LoadingGuard guard(text);
    rulesOnly_ = rulesOnly;
    fromMedia_ = true;
    return ParseDocument(bytes.data(), bytes.size(), text);
}

bool CAiml::ParseDocument(const char* text, std::size_t length, const std::string& name)
{
    // Runs on each way out, a throw from an element handler included, so the flags of one load
    // cannot reach the next and the variable store stops reading.
    struct Restore {
        CAiml& self;
        ~Restore()
        {
            self.rulesOnly_ = false;
            self.fromMedia_ = false;
            self.variables_->EndRead();
        }
    } restore{*this};
    if (length > 0x7fffffffu || Parse(text, static_cast<int>(length), true) != 1) {
        bren::WriteLog("Failed Parse:" + name, "");
        return false;
    }
    return true;
}

bool CAiml::LoadDefault() { return Load(std::string("act_base") + ".aiml"); }

// Builds first and looks up the two move actions afterwards: the scripts get this definition as
// g_aiml, and an action they put in the table is then found. A move without an action stays empty.
void CAiml::SetupMoveMotions()
{
    for (auto& group : groups_)
        for (const AiSchemeRef& scheme : group.second)
            scheme->Build(*this);
    slowMove_ = FindAction(std::string("move_") + "slow");
    fastMove_ = FindAction(std::string("move_") + "fast");
}

// The source wins where both hold the same action key or group number, and its group replaces the
// whole list instead of joining it. Direction fixes are appended without looking for an entry of
// the same mode. The schemes become shared but are not entered in shared_.
void CAiml::Merge(const CAiml& source)
{
    for (const CDirFix& fix : source.dirFixes_)
        dirFixes_.push_back(fix);
    for (const auto& action : source.actions_)
        actions_[action.first] = action.second;
    for (const auto& group : source.groups_)
        groups_[group.first] = group.second;
    rethinkable_.insert(source.rethinkable_.begin(), source.rethinkable_.end());
    variables_->Merge(*source.variables_);
}

AimlActionRef CAiml::FindAction(const std::string& key) const
{
    auto it = actions_.find(key);
    return it == actions_.end() ? AimlActionRef() : it->second;
}

// Compares squares, so no root is needed. With a fast range of 10, a squared distance of 144 is
// above 100 and gives the fast move, while 100 or less gives the slow one. If only one move exists
// it serves all distances; with neither the result is empty.
AimlActionRef CAiml::GetMoveAction(float distanceSquared) const
{
    if (!slowMove_.empty() && !fastMove_.empty()) {
        const float r = fastMove_->GetRange();
        return r * r < distanceSquared ? fastMove_ : slowMove_;
    }
    return fastMove_.empty() ? slowMove_ : fastMove_;
}

bool CAiml::IsRethinkable(const std::string& word) const { return rethinkable_.count(word) != 0; }

bren::CTypedValue& CAiml::GetVariable(const std::string& name) { return variables_->Get(name); }

// In each group, the schemes whose Evaluate succeeds enter a weighted draw, each with the target
// it found. The first group that has such a scheme decides, and later groups are not asked. If no
// group has one, a brain that is not calm falls back to the stay scheme. A definition without
// groups returns false at once, without that fallback.
bool CAiml::Think(CAiBrain& brain)
{
    if (groups_.empty())
        return false;
    // Carried from scheme to scheme: Evaluate passes it to its first CanStartAll check before it
    // looks for a target, and overwrites it only when it finds one. That check can therefore see
    // the target of an earlier scheme.
    CharacterEntry context;
    // The conditions only read the scene: its characters stand still until a scheme is adopted.
    CCharacter* owner = brain.GetOwner();
    std::optional<CScene::QueryScope> still(std::in_place, owner ? owner->GetScene() : nullptr);
    for (auto& group : groups_) {
        struct Candidate {
            AiSchemeRef scheme;
            CharacterEntry target;
        };
        std::vector<Candidate> candidates;
        bren::CWeightTable weights;
        for (const AiSchemeRef& scheme : group.second) {
            if (!scheme->Evaluate(brain, context))
                continue;
            // A negative rate weighs nothing; a total past 32 bits is refused by the table.
            const std::int32_t rate = scheme->GetRate();
            // A candidate is stored only when the table took its weight, which keeps both at the
            // same indexes; the pick below is used as an index into candidates. Rates 1 and 3 give
            // the second scheme three times the weight of the first.
            if (weights.Add(rate > 0 ? static_cast<std::uint32_t>(rate) : 0u))
                candidates.push_back(Candidate{scheme, context});
        }
        if (candidates.empty())
            continue;
        const int pick = weights.Pick(bren::GetRandom().Next());
        Candidate& chosen = candidates[static_cast<std::size_t>(pick)];
        // The query scope must end before Adopt, which changes the brain's target and its command
        // queue.
        still.reset();
        if (chosen.scheme->Adopt(brain, chosen.target))
            return true;
        break;
    }
    // Evaluate refuses enemy targets for a calm brain, so the stay scheme could not find one;
    // leaving here also avoids making it.
    if (brain.IsCalm())
        return false;
    // Made on first need and then kept. It holds the "stay" action that the table had at that
    // moment, so an action set under that key later does not reach it.
    if (stayScheme_.empty()) {
        stayScheme_.reset(new CAiScheme(1));
        stayScheme_->AddCondition(StayCondition());
        stayScheme_->AddCommand(SchemeCommandRef(new CActionCommand(true, FindAction("stay"), 60, 60)));
    }
    CharacterEntry stayTarget;
    // The outcome is read from stayTarget, which stays empty when no enemy was picked.
    stayScheme_->Evaluate(brain, stayTarget);
    still.reset();
    if (stayTarget.empty())
        return false;
    stayScheme_->Adopt(brain, stayTarget);
    return true;
}

// Drops the numbered actions that are not listed and leaves other keys alone. With 1 and 3 in
// keep, "act2" goes while "act1", "act3" and "stay" remain; an empty list removes all numbered
// ones.
void CAiml::PruneNumberedActions(const std::vector<std::int32_t>& keep)
{
    for (auto it = actions_.begin(); it != actions_.end();) {
        const std::int32_t number = ParseActNumber(it->first);
        bool kept = number < 0;
        for (std::int32_t n : keep)
            kept = kept || n == number;
        if (kept)
            ++it;
        else
            it = actions_.erase(it);
    }
}

SchemeList CAiml::GetSchemes(std::int32_t index) const
{
    auto it = groups_.find(index);
    return it == groups_.end() ? SchemeList() : it->second;
}

void CAiml::AppendSchemeGroup(const SchemeList& list)
{
    // One past the highest number, not the count: groups 0 and 5 are followed by 6.
    const std::int32_t index = groups_.empty() ? 0 : groups_.rbegin()->first + 1;
    groups_[index] = list;
}

// The position counts groups in their order and is not a group number. Inserting at 1 into groups
// 0, 5 and 10 renumbers them all as 0 to 3, with the new list as 1. A position at or past the end
// appends instead, and the old numbers stay.
void CAiml::InsertSchemeGroup(std::int32_t position, const SchemeList& list)
{
    if (position < 0)
        position = 0;
    if (static_cast<std::size_t>(position) >= groups_.size()) {
        AppendSchemeGroup(list);
        return;
    }
    std::vector<SchemeList> order;
    order.reserve(groups_.size() + 1);
    for (auto& group : groups_)
        order.push_back(std::move(group.second));
    order.insert(order.begin() + position, list);
    groups_.clear();
    for (std::size_t i = 0; i < order.size(); ++i)
        groups_[static_cast<std::int32_t>(i)] = std::move(order[i]);
}

// Here the index is a group number, unlike the positions of the insert and swap methods. Removing
// 2 from groups 0, 2 and 5 leaves 0 and 5, or 0 and 1 with renumber set.
void CAiml::RemoveSchemeGroup(std::int32_t index, bool renumber)
{
    groups_.erase(index);
    if (!renumber)
        return;
    SchemeGroups renumbered;
    std::int32_t next = 0;
    for (auto& group : groups_)
        renumbered[next++] = std::move(group.second);
    groups_.swap(renumbered);
}

bool CAiml::SwapSchemeGroups(std::int32_t position, std::int32_t delta)
{
    // By position, not by group number: a stored program may number its groups 0, 5, 10.
    const std::int64_t count = static_cast<std::int64_t>(groups_.size());
    // Added in 64 bits, so that extreme arguments cannot overflow before the range check.
    const std::int64_t target = static_cast<std::int64_t>(position) + delta;
    if (position < 0 || position >= count || target < 0 || target >= count)
        return false;
    auto a = std::next(groups_.begin(), position);
    auto b = std::next(groups_.begin(), static_cast<std::ptrdiff_t>(target));
    // Only the lists change places; the numbers stay. In groups 0, 5 and 10, position 1 with delta
    // 1 exchanges the lists of 5 and 10.
    a->second.swap(b->second);
    return true;
}

// Gives the scheme to edit in place of the one passed in, and the caller must change the returned
// one. A rule on the shared list is copied, the copy takes its place in the groups, and the entry
// leaves the list, so a later call with the copy returns it unchanged.
AiSchemeRef CAiml::EditableRule(const AiSchemeRef& rule)
{
    const auto held = std::find_if(shared_.begin(), shared_.end(),
                                   [&rule](const AiSchemeRef& scheme) { return scheme.get() == rule.get(); });
    if (rule.empty() || held == shared_.end())
        return rule;
    shared_.erase(held);
    const AiSchemeRef copy = rule->Copy();
    for (auto& group : groups_)
        for (AiSchemeRef& scheme : group.second)
            if (scheme.get() == rule.get())
                scheme = copy;
    return copy;
}

// Counts the conditions and commands of each group's first scheme only. Two groups whose first
// schemes hold 2 + 1 and 1 + 1 entries give 5 points.
std::int32_t CAiml::CountRulePoints() const
{
    std::int32_t points = 0;
    for (const auto& group : groups_)
        if (!group.second.empty())
            points += group.second.front()->CountEntries();
    return points;
}

void CAiml::CollectNumberedActions(std::vector<AimlActionRef>& out) const
{
    for (const auto& action : actions_)
        if (ParseActNumber(action.first) >= 0)
            out.push_back(action.second);
}

void CAiml::SetAction(const AimlActionRef& action)
{
    if (!action.empty())
        actions_[action->GetKey()] = action;
}

namespace {

// A scheme as the export writes it.
std::string SchemeText(const CAiScheme& scheme)
{
    // ToXml leaves out the rate, the do-table and scripts not yet run, so schemes that differ only
    // there give the same text and ImportRules takes them as equal.
    const bren::XmlNodeRef element = scheme.ToXml();
    std::ostringstream text;
    if (!element.empty())
        element->Write(text, "");
    return text.str();
}

} // namespace

// Decodes the text, loads it into a copy, drops rules already held, checks and counts the rest,
// and swaps the groups in as its last step. A refusal on the way returns false with the groups of
// this definition as they were.
bool CAiml::ImportRules(const std::string& text)
{
    std::string document;
    // Anything but a document would be read as a media name.
    if (!DecodeCompressedTextLimited(text, document) || !bren::IsXmlText(document.data(), document.size()))
        return false;
    // Read into a copy, so that a document failing half-way leaves nothing behind. The rules
    // join the definition's own schemes under the group numbers they were written with.
    CAiml copy(*this);
    // Elements outside a scheme must not reach the last scheme this definition read.
    copy.currentScheme_.release();
    copy.pendingTable_.release();
    // Tells old from new by pointer: the copy shares its schemes with this definition, so a scheme
    // outside this set came from the document.
    std::set<const CAiScheme*> own;
    for (const auto& group : groups_)
        for (const AiSchemeRef& scheme : group.second)
            own.insert(scheme.get());
    try {
        // A rules-only load takes schemes, conditions, commands and do-tables, and passes over
        // "src", actions, variables and scripts. An incomplete element can throw, for instance a
        // condition type without "op".
        if (!copy.Load(document, true))
            return false;
    } catch (const bren::Common::CException& e) {
        bren::WriteLog(e.what(), "");
        return false;
    }
    // Only what was read is the player's: it must be editable and within the capacity. A rule
    // written as the definition's own scheme of its group is that scheme coming back (an export
    // writes the monster's schemes too): it is already there.
    std::int32_t points = 0;
    for (auto& group : copy.groups_) {
        const auto mine = groups_.find(group.first);
        for (auto it = group.second.begin(); it != group.second.end();) {
            const AiSchemeRef scheme = *it;
            if (own.count(scheme.get())) {
                ++it;
                continue;
            }
            const std::string text = SchemeText(*scheme);
            bool known = false;
            if (mine != groups_.end())
                for (const AiSchemeRef& held : mine->second)
                    known = known || SchemeText(*held) == text;
            if (known) {
                it = group.second.erase(it);
                continue;
            }
            if (!IsEditableAiRule(*this, *scheme))
                return false;
            // Only newly read rules count. With a capacity of 6, rules of 2 and 3 entries pass;
            // one more of 2 makes 7 and the whole import is refused.
            points += scheme->CountEntries();
            ++it;
        }
    }
    if (points > rulePointCapacity_)
        return false;
    // Only a group's first scheme is listed, counted and exported. A rule read under a number
    // whose first scheme is the definition's own is an edit of that scheme saved: it takes its
    // place. A further one read under the same number still runs by its rate, but the next
    // export leaves it out.
    for (auto& group : copy.groups_) {
        SchemeList& list = group.second;
        if (list.empty() || !own.count(list.front().get()))
            continue;
        const auto read = std::find_if(list.begin(), list.end(),
                                       [&own](const AiSchemeRef& scheme) { return !own.count(scheme.get()); });
        if (read == list.end())
            continue;
        // With A and C the definition's own and B read, the list A, C, B becomes B, C, B and then
        // B, C. Assigning before the erase keeps the read iterator valid.
        list.front() = *read;
        list.erase(read);
    }
    for (const auto& group : copy.groups_)
        for (auto it = std::next(group.second.begin(), group.second.empty() ? 0 : 1); it != group.second.end(); ++it)
            if (!own.count(it->get()))
                bren::WriteLog(bren::FormatString("Import: a rule under index %d stands behind the group's first "
                                                  "scheme and will not be saved again",
                                                  static_cast<int>(group.first)),
                               "");
    // Only the groups are taken over. The schemes just read are not in shared_, so EditableRule
    // hands them out without a copy.
    groups_.swap(copy.groups_);
    return true;
}

// The index is a position among the groups, not a group number. An index out of range and an
// emptied group both give an empty reference.
AiSchemeRef CAiml::GetRule(std::int32_t index) const
{
    if (index < 0 || index >= RuleCount())
        return AiSchemeRef();
    auto it = std::next(groups_.begin(), index);
    return it->second.empty() ? AiSchemeRef() : it->second.front();
}

std::vector<std::pair<std::string, std::string>> CAiml::ActNames() const
{
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& action : actions_)
        if (ParseActNumber(action.first) >= 0 && !action.second.empty())
            names.emplace_back(action.first, action.second->GetName());
    return names;
}


// Writes the first scheme of each group under its group number. Without groups, out is emptied and
// text is left alone. Otherwise out is always set, but text changes only when both the element and
// the document around it could be written.
void CAiml::WriteXml(bren::XmlNodeRef& out, std::string* text) const
{
    if (groups_.empty()) {
        out.release();
        return;
    }
    bren::XmlNodeRef root(new bren::CXmlElement("aiml"));
    for (const auto& group : groups_) {
        // A group the editor emptied writes nothing.
        if (group.second.empty())
            continue;
        bren::XmlNodeRef scheme = group.second.front()->ToXml();
        scheme->AddAttribute("index", std::to_string(group.first));
        root->AddChild(scheme);
    }
    if (text) {
        std::ostringstream body;
        if (root->Write(body, "")) {
            const std::string xml = body.str();
            bren::CMemoryStream stream(static_cast<DWORD>(xml.size() + 64), bren::STREAM_GENERIC_READ | bren::STREAM_GENERIC_WRITE,
                                      bren::GROWTH_DOUBLE);
            if (bren::WriteXmlDocument(xml.data(), xml.size(), stream)) {
                const bren::ByteArray& bytes = stream.GetBuffer();
                *text = EncodeCompressedText(bytes.empty() ? nullptr : bytes.get(),
                                             static_cast<std::int32_t>(stream.GetSize()), -1);
            }
        }
    }
    out = root;
}

// Throws when a condition or command comes before the first "scheme". The current scheme is not
// cleared at its end tag, so it stays until the next "scheme" starts or ImportRules releases it.
CAiScheme& CAiml::CurrentScheme()
{
    if (currentScheme_.empty())
        ThrowNull();
    return *currentScheme_;
}

// The order of the tests matters: the elements a rules-only load accepts come before the
// rulesOnly_ test, and the rest after it. A new element placed above that test would also be read
// from imported rules. Names that match nothing are ignored.
void CAiml::OnStartElement(const char* name, const char** attributes)
{
    const std::string element(name);
    if (element == "scheme")
        StartScheme(attributes);
    else if (element == "if")
        StartIf(attributes);
    else if (element == "do")
        StartDo(attributes);
    else if (element == "dotable")
        pendingTable_.reset(new CDoTable());
    else if (rulesOnly_)
        return;
    else if (element == "aiml")
        StartAiml(attributes);
    else if (element == "dirfix")
        StartDirFix(attributes);
    else if (element == "action")
        StartAction(attributes);
    else if (element == "rethinkable")
        rethinkable_.insert(RequireAttribute(*this, attributes, "name"));
    else if (element == "variable")
        variables_->BeginRead(*this);
}

void CAiml::StartAiml(const char** attributes)
{
    bool isTemplate = false;
    GetAttributeBool(*this, attributes, "template", isTemplate);
    template_ = isTemplate ? 1 : 0;
    std::string source;
    if (!GetAttribute(attributes, "src", source))
        return;
    // If A names B as its source and B names A, the second A is logged and skipped, and the rest
    // of B is still read. Names are compared exactly as written.
    if (LoadingNames().count(source) != 0) {
        bren::WriteLog("Failed Load:" + source, "");
        return;
    }
    // The source is loaded in full, its own "src" included, before the elements inside this one.
    // Those then build on it: an action with the same key replaces the merged one, while a scheme
    // with the same index joins the merged group.
    CAiml copy(source);
    Merge(copy);
}

// Both numbers are read before an entry is touched, so a missing attribute throws without leaving
// a half-filled one. Only the low four bits of the mode count, and a repeated mode overwrites its
// limit and rate.
void CAiml::StartDirFix(const char** attributes)
{
    const std::uint8_t mode =
        static_cast<std::uint8_t>(MovementModeFromName(RequireAttribute(*this, attributes, "type")) & 0x0Fu);
    float limit = 0.0f;
    float rate = 0.0f;
    if (!ScanAttribute(*this, attributes, "limit", limit))
        ThrowAttributeNotFound(*this, "limit");
    if (!ScanAttribute(*this, attributes, "rate", rate))
        ThrowAttributeNotFound(*this, "rate");
    CDirFix* fix = nullptr;
    for (CDirFix& f : dirFixes_)
        if (f.mode == mode)
            fix = &f;
    if (!fix) {
        dirFixes_.push_back(CDirFix{mode, 0.0f, 0.0f});
        fix = &dirFixes_.back();
    }
    fix->limit = limit * kAimlDegree;
    fix->rate = rate;
}

// An alias stores the same action under a second key, and that action's own key does not change.
// The link is made once: if the aliased key gets another action later, this key keeps the old one.
void CAiml::StartAction(const char** attributes)
{
    std::string alias;
    if (GetAttribute(attributes, "alias", alias)) {
        const std::string key = RequireAttribute(*this, attributes, "key");
        // An alias not stored yet gets an empty entry first.
        AimlActionRef held = actions_[alias];
        actions_[key] = held;
        return;
    }
    AimlActionRef action(new CAimlAction(*this, attributes));
    actions_[action->GetKey()] = action;
}

// Without "index" the scheme opens a new group after the highest number, so groups 0 and 5 are
// followed by 6. With an index already in use it joins that group as another choice in the draw of
// Think.
void CAiml::StartScheme(const char** attributes)
{
    std::int32_t index = 0;
    if (!GetAttributeInt(*this, attributes, "index", index))
        index = groups_.empty() ? 0 : groups_.rbegin()->first + 1;
    std::int32_t rate = 1;
    GetAttributeInt(*this, attributes, "rate", rate);
    currentScheme_.reset(new CAiScheme(rate));
    groups_[index].push_back(currentScheme_);
}

void CAiml::StartIf(const char** attributes)
{
    // Notes which kind of element opened last; OnElementText takes a text as a script only when
    // its element's name matches.
    textKind_ = 'i';
    AiConditionSpec record;
    if (ParseIf(*this, attributes, record))
        CurrentScheme().AddCondition(MakeConditionNode(record));
}

void CAiml::StartDo(const char** attributes)
{
    textKind_ = 'd';
    AiActionSpec record;
    if (ParseDo(*this, attributes, record)) {
        SchemeCommandRef command(new CRuleCommand(record, *this));
        // Inside a "dotable" each typed "do" becomes a command list of its own, with a default
        // weight of 100. An entry with a rate of 0 or less, or a weight the table refuses, adds
        // neither list nor weight, so both keep matching indexes.
        if (!pendingTable_.empty()) {
            std::int32_t rate = 100;
            GetAttributeInt(*this, attributes, "rate", rate);
            if (rate > 0 && pendingTable_->weights.Add(static_cast<std::uint32_t>(rate)))
                pendingTable_->lists.push_back(bren::ref_object<SchemeCommandList>(new SchemeCommandList{command}));
            return;
        }
        CurrentScheme().AddCommand(command);
        return;
    }
    if (rulesOnly_)
        return;
    // A script row defaults to 1, not 100. OnElementText drops a row whose rate is not above 0;
    // Build later enters the others in the scheme's do-table.
    scriptRate_ = 1;
    GetAttributeInt(*this, attributes, "rate", scriptRate_);
}

// The scheme gets its table at the end tag, once it is complete. Releasing the pending one sends
// later typed "do" elements to the scheme's own command list again.
void CAiml::OnEndElement(const char* name)
{
    if (std::string(name) != "dotable" || pendingTable_.empty())
        return;
    CurrentScheme().SetDoTable(pendingTable_);
    pendingTable_.release();
}

bool CAiml::OnTextBeforeEnd(const char* name, const std::string& text) { return OnElementText(name, text); }

bool CAiml::OnElementText(const char* name, const std::string& text)
{
    // A rules-only load stores no script, so an imported rule cannot bring one. Text before the
    // first scheme has nothing to belong to.
    if (rulesOnly_ || currentScheme_.empty())
        return true;
    const std::string element(name);
    if (element == "if" && textKind_ == 'i')
        currentScheme_->SetScript(text, fromMedia_);
    else if (element == "do" && textKind_ == 'd' && scriptRate_ > 0)
        currentScheme_->AddDoRow(text, scriptRate_, fromMedia_);
    return true;
}

// "act12" gives 12, while "act", "act-3" and "stay" give -1. Callers use the sign to tell numbered
// actions from the others.
std::int32_t ParseActNumber(const std::string& key)
{
    if (key.size() <= 3 || key.compare(0, 3, "act") != 0)
        return -1;
    std::int32_t number = -1;
    if (!bren::ParseInt(key.c_str() + 3, number) || number < 0)
        return -1;
    return number;
}

// Accepts one to three conditions and one to three commands without a do-table. Each command must
// be an action, chase or basic rule, and a basic rule must name a numbered action this definition
// holds.
bool IsEditableAiRule(const CAiml& definition, const CAiScheme& scheme)
{
    constexpr std::uint32_t kConditionKinds = COND_DISTANCE | COND_ANGLE | COND_STATUS | COND_ABNSTATE | COND_RATE |
                                              COND_TARGETED | COND_ATTACKER | COND_HITTED | COND_INVINSIBLE |
                                              COND_SELFINVIN | COND_STEPED | COND_RELATION;
    // Covers the ten operator bits, OP_LESS to OP_TOTAL; the next mask covers the six target bits.
    // An op or target of 0 passes too.
    constexpr std::uint32_t kOps = 0x3FF;
    constexpr std::uint32_t kTargets = 0x3F;
    const auto inRange = [](std::int32_t n) { return n >= 1 && n <= CAiScheme::kEntryLimit; };
    if (!inRange(scheme.GetConditionCount()) || !inRange(scheme.GetCommandCount()) || !scheme.GetDoTable().empty())
        return false;
    for (const SchemeNodeRef& node : scheme.GetConditions()) {
        // The type test clears the lowest set bit: 0x4 & 0x3 is 0 and passes, while 0x5 & 0x4
        // leaves 0x4, which means two kinds, and is refused.
        const AiConditionSpec& c = node->GetRecord();
        // Exactly one kind bit.
        if (c.type == 0 || (c.type & (c.type - 1)) != 0 || (c.type & ~kConditionKinds) != 0 || (c.op & ~kOps) != 0 ||
            (c.target & ~kTargets) != 0)
            return false;
    }
    for (const SchemeCommandRef& command : scheme.GetCommands()) {
        const auto* rule = dynamic_cast<const CRuleCommand*>(command.get());
        if (rule == nullptr)
            return false;
        const AiActionSpec& r = rule->GetRecord();
        if (r.type != RULE_ACTION && r.type != RULE_CHASE && r.type != RULE_BASIC)
            return false;
        if (r.type == RULE_BASIC) {
            const std::vector<std::string> tokens = SplitConditionParam(r.param);
            if (tokens.empty() || ParseActNumber(tokens[0]) < 0 || definition.FindAction(tokens[0]).empty())
                return false;
        }
    }
    return true;
}

namespace {

CResourceCache<std::string, AimlRef>*& AimlCache()
{
    static CResourceCache<std::string, AimlRef>* cache = nullptr;
    return cache;
}

} // namespace

// Callers that ask for the same name while it is cached share one definition, so edits belong on a
// copy. A name that cannot be loaded still gives a definition, without the content, because the
// constructor does not report the failure.
AimlRef GetAiDefinition(const std::string& name)
{
    CResourceCache<std::string, AimlRef>*& cache = AimlCache();
    if (!cache) {
        cache = new CResourceCache<std::string, AimlRef>();
        cache->SetName("aiml");
        cache->SetCapacity(20);
        cache->SetLoader([](const std::string& key) { return AimlRef(new CAiml(key)); });
    }
    return cache->FindOrLoad(name)->value;
}

void ClearAiDefinitions()
{
    // Deleting a null cache does nothing. The pointer must be reset, as GetAiDefinition makes a
    // new cache only when it is null.
    delete AimlCache();
    AimlCache() = nullptr;
}

} // namespace thv
