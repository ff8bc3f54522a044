/*
 * Translates AI conditions and rules between XML attributes, the codes held in the spec structs,
 * and readable phrases. ParseIf and ParseDo turn words into codes through the tables below, and
 * WriteCondition and WriteRule use the same tables to turn them back. DescribeCondition builds its
 * phrase from pieces fetched by text key, and hands types it does not know to DescribeRule. Types
 * must match a whole word, while ops and targets are searched for anywhere in their text.
 */
#include "game/world/ai/ai_condition.h"

#include <cctype>
#include <cstdio>

#include "framework/core/text.h"
#include "game/app/game_data.h"
#include "game/data/enumerations.h"
#include "game/player/xml_attributes.h"
#include "game/world/ai/aiml.h"

namespace thv {

namespace {

struct Word {
    const char* word;
    std::uint32_t code;
};

// Condition and rule types share one table, so either element accepts both. Odd spellings are part
// of the format: correcting one here would make files that use it parse as type 0.
constexpr Word kTypes[] = {
    {"distance", COND_DISTANCE}, {"angle", COND_ANGLE},         {"status", COND_STATUS},
    {"abnstate", COND_ABNSTATE}, {"rate", COND_RATE},           {"targeted", COND_TARGETED},
    {"attacker", COND_ATTACKER}, {"hitted", COND_HITTED},       {"invinsible", COND_INVINSIBLE},
    {"action", RULE_ACTION},     {"chase", RULE_CHASE},         {"basic", RULE_BASIC},
    {"lost", RULE_LOST},         {"selfinvin", COND_SELFINVIN}, {"steped", COND_STEPED},
    {"relation", COND_RELATION},
};
// Table order decides, not text order: a text with both "greater" and "less" gives OP_LESS. As the
// search is by substring, no op or modifier word may occur inside another; a new word has to keep
// to that.
constexpr Word kMainOps[] = {{"less", OP_LESS}, {"greater", OP_GREATER}, {"top", OP_TOP}, {"worst", OP_WORST},
                             {"and", OP_AND},   {"on", OP_ON},           {"off", OP_OFF}};
constexpr Word kModifiers[] = {{"rate", OP_RATE}, {"rank", OP_RANK}, {"total", OP_TOTAL}};
constexpr Word kWho[] = {{"self", TARGET_SELF}, {"partner", TARGET_PARTNER}, {"enemy", TARGET_ENEMY}, {"leader", TARGET_LEADER}};
constexpr Word kSizes[] = {{"large", TARGET_LARGE}, {"small", TARGET_SMALL}};

template <std::size_t N>
std::uint32_t FirstFound(const std::string& text, const Word (&words)[N])
{
    for (const Word& w : words)
        if (text.find(w.word) != std::string::npos)
            return w.code;
    return 0;
}

// Answers one word even if several bits are set, the earliest in the table; nullptr tells Joined
// to leave that part out.
template <std::size_t N>
const char* FirstSet(std::uint32_t bits, const Word (&words)[N])
{
    for (const Word& w : words)
        if (bits & w.code)
            return w.word;
    return nullptr;
}

std::string Joined(const char* main, const char* modifier)
{
    // A modifier without a main word gives a text such as "|rate", which the substring search
    // still reads back.
    std::string text = main ? main : "";
    if (modifier)
        text += std::string("|") + modifier;
    return text;
}

// By value: for a key without a text the lookup answers the key it was given.
std::string Text(const std::string& key) { return LookupText(key); }

} // namespace

std::uint32_t ConditionTypeFromName(const std::string& word)
{
    for (const Word& w : kTypes)
        if (word == w.word)
            return w.code;
    return 0;
}

std::string ConditionTypeName(std::uint32_t type)
{
    for (const Word& w : kTypes)
        if (type == w.code)
            return w.word;
    return std::string();
}

// The two searches are independent and the separator is not checked: "less|rate" gives OP_LESS
// with OP_RATE, and a part that is not found adds 0.
std::uint32_t ConditionOpFromText(const std::string& text) { return FirstFound(text, kMainOps) | FirstFound(text, kModifiers); }

std::string ConditionOpText(std::uint32_t op) { return Joined(FirstSet(op, kMainOps), FirstSet(op, kModifiers)); }

std::uint32_t ConditionTargetFromText(const std::string& text) { return FirstFound(text, kWho) | FirstFound(text, kSizes); }

std::string ConditionTargetText(std::uint32_t target) { return Joined(FirstSet(target, kWho), FirstSet(target, kSizes)); }

bool ParseIf(bren::CXmlReader& reader, const char** attributes, AiConditionSpec& out)
{
    std::string type;
    // Without a type the element is refused and out keeps its old content.
    if (!reader.GetAttribute(attributes, "type", type) || type.empty())
        return false;
    // Resets a reused spec, so that attributes missing here do not keep values from an earlier
    // element.
    out = AiConditionSpec();
    // An unknown word gives type 0 and parsing still succeeds; only a missing or empty type fails.
    out.type = ConditionTypeFromName(type);
    out.op = ConditionOpFromText(RequireAttribute(reader, attributes, "op"));
    std::string target;
    if (reader.GetAttribute(attributes, "target", target) && !target.empty())
        out.target = ConditionTargetFromText(target);
    reader.GetAttribute(attributes, "param", out.param);
    return true;
}

bool ParseDo(bren::CXmlReader& reader, const char** attributes, AiActionSpec& out)
{
    std::string type;
    if (!reader.GetAttribute(attributes, "type", type) || type.empty())
        return false;
    out = AiActionSpec();
    out.type = ConditionTypeFromName(type);
    reader.GetAttribute(attributes, "param", out.param);
    return true;
}

bren::XmlNodeRef WriteCondition(const AiConditionSpec& condition)
{
    bren::XmlNodeRef element(new bren::CXmlElement("if"));
    element->AddAttribute("type", ConditionTypeName(condition.type));
    element->AddAttribute("op", ConditionOpText(condition.op));
    // Target and param are written only when set, as ParseIf treats both as optional.
    if (condition.target != 0)
        element->AddAttribute("target", ConditionTargetText(condition.target));
    if (!condition.param.empty())
        element->AddAttribute("param", condition.param);
    return element;
}

bren::XmlNodeRef WriteRule(const AiActionSpec& rule)
{
    bren::XmlNodeRef element(new bren::CXmlElement("do"));
    element->AddAttribute("type", ConditionTypeName(rule.type));
    // Written even when empty, unlike the param of a condition.
    element->AddAttribute("param", rule.param);
    return element;
}

std::vector<std::string> SplitConditionParam(const std::string& param) { return bren::Tokenize(param, ",", "'\""); }

void ParseStatusParam(const std::string& param, std::uint32_t op, std::uint32_t& statKey, std::int32_t& number)
{
    const std::vector<std::string> tokens = SplitConditionParam(param);
    statKey = tokens.empty() ? 0 : StatFromName(tokens[0]);
    number = 0;
    // Only a comparison reads the number. A stat name followed by 30 gives 30 with OP_LESS, but 0
    // with OP_TOP.
    if ((op & (OP_LESS | OP_GREATER)) && tokens.size() >= 2)
        bren::ParseInt(tokens[1].c_str(), number);
}

namespace {

std::string StatPiece(std::uint32_t key, std::uint32_t op)
{
    static const char* const kPlain[] = {"Lv", "HP", "Str", "Dex", "Vit", "Int", "Con", "Men"};
    // Each stat is a single bit and its position picks the name: 0x4 is bit 2, "Str". Keys with
    // several bits match none of the loops and end as an empty string.
    for (int i = 0; i < 8; ++i) {
        if (key == (1u << i)) {
            // The prefix applies to hit points alone; the total modifier changes no other name.
            std::string text = (key == 0x2 && (op & OP_TOTAL)) ? "Max" : "";
            return text + kPlain[i];
        }
    }
    static const char* const kResist[] = {"atrib_fire", "atrib_water", "atrib_wind", "atrib_soil", "atrib_light", "atrib_dark"};
    for (int i = 0; i < 6; ++i)
        if (key == (0x100000u << i))
            return Text(kResist[i]);
    // The text keys count from 1: 0x10000 is 0x4000 shifted by 2 and gives "atrib_mob3".
    for (int i = 0; i < 6; ++i)
        if (key == (0x4000u << i))
            return Text(("atrib_mob" + std::to_string(i + 1)).c_str());
    return std::string();
}

// Both answers are keys for Text. An op with neither OP_ON nor OP_OFF is treated like off.
const char* OnWord(std::uint32_t op) { return (op & OP_ON) ? "No" : "not"; }

std::string DescribeRule(std::uint32_t type, const std::string& param)
{
    const std::vector<std::string> tokens = SplitConditionParam(param);
    if (type == RULE_CHASE) {
        const std::string first = tokens.empty() ? std::string() : tokens[0];
        // A leading digit means a distance: "5" becomes "5m" and the chase text, while a word is
        // looked up as a text key. The cast is needed because isdigit is undefined for negative
        // char values.
        if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0])))
            return first + "m" + Text("chase");
        return Text(first.c_str()) + Text("chase");
    }
    if (type == RULE_ACTION) {
        if (tokens.size() == 1)
            return Text(tokens[0].c_str());
        if (tokens.size() == 2) {
            std::int32_t frames = 0;
            bren::ParseInt(tokens[1].c_str(), frames);
            // Thirty frames make a second and the division drops the rest: 90 and 100 frames both
            // give 3, 29 gives 0.
            return std::to_string(frames / 30) + Text("sec") + Text("kan") + Text(tokens[0].c_str());
        }
        return std::string();
    }
    if (type == RULE_LOST)
        return Text("lost");
    return std::string();
}

} // namespace

std::string DescribeCondition(std::uint32_t type, std::uint32_t op, const std::string& param, const CAiml* definition)
{
    switch (type) {
    case COND_DISTANCE:
        // Ops are tested in a fixed order here, so with several bits set the first test decides.
        if (op & OP_TOP)
            return Text("most") + Text("far");
        if (op & OP_WORST)
            return Text("most") + Text("near");
        if (op & OP_LESS)
            return param + "m" + Text("there");
        if (op & OP_GREATER)
            return param + "m" + Text("away");
        return std::string();
    case COND_STATUS: {
        std::uint32_t key = 0;
        std::int32_t number = 0;
        ParseStatusParam(param, op, key, number);
        // Must come before the general comparison, which would otherwise print a 0. A param
        // without a number also leaves 0 and so reads as dead.
        if ((op & OP_LESS) && key == 0x2 && number == 0)
            return Text("dead");
        if (op & OP_TOP)
            return Text("most") + StatPiece(key, op) + Text("ga") + Text("high");
        if (op & OP_WORST)
            return Text("most") + StatPiece(key, op) + Text("ga") + Text("low");
        if (op & (OP_ON | OP_OFF))
            return StatPiece(key, op) + Text("mobtype") + Text(OnWord(op));
        // Covers the eight plain stats, Lv at 0x1 to Men at 0x80.
        if (key >= 0x1 && key <= 0x80) {
            // With the rank modifier the rank's letter takes the number's place.
            std::string value = (op & OP_RANK) ? std::string(RankLetter(number, true)) : std::to_string(number);
            if (op & OP_RATE)
                value += "%";
            const char* opWord = (op & OP_LESS) ? "less" : ((op & OP_GREATER) ? "greater" : nullptr);
            return StatPiece(key, op) + Text("ga") + value + (opWord ? Text(opWord) : std::string());
        }
        // The six atrib_fire to atrib_dark keys are described by a word alone; the number is not
        // shown. The atrib_mob keys lie between the two ranges, so a comparison on them gives an
        // empty string.
        if (key >= 0x100000 && key <= 0x2000000) {
            const char* w = (op & OP_LESS) ? "weak" : ((op & OP_GREATER) ? "strong" : nullptr);
            return StatPiece(key, op) + Text("zokusei") + Text("ni") + (w ? Text(w) : std::string());
        }
        return std::string();
    }
    case COND_ABNSTATE: {
        // Clearing the lowest bit leaves 0 only for a single ailment: 0x4 & 0x3 is 0, but 0x6 &
        // 0x5 is 4. The limit below 0x80 admits the seven bits up to 0x40.
        const std::uint32_t mask = AilmentMaskFromText(param);
        // One ailment is named; several or none are "abnormal".
        if (mask != 0 && (mask & (mask - 1)) == 0 && mask < 0x80)
            return Text(AilmentText(mask)) + Text("state") + Text(OnWord(op));
        return Text("abnormal") + Text(OnWord(op));
    }
    case COND_RATE:
        return param + "%" + Text("rate");
    case COND_TARGETED:
        return Text("targeted");
    case COND_ATTACKER:
        return Text("attacker");
    case COND_HITTED: {
        const std::vector<std::string> tokens = SplitConditionParam(param);
        // A param with only an action name counts as a hit taken; a second token that parses as
        // false selects "guarded".
        bool taken = true;
        if (tokens.size() >= 2)
            taken = bren::ParseBoolString(tokens[1]);
        // The definition may be null; then, or when the action is not found, "---" takes the place
        // of its name.
        if (definition && !tokens.empty()) {
            const AimlActionRef action = definition->FindAction(tokens[0]);
            if (!action.empty())
                return action->GetName() + Text(taken ? "hitted" : "guarded");
        }
        return "---" + Text("hitted");
    }
    case COND_INVINSIBLE:
        return Text("invinsible") + Text(OnWord(op));
    case COND_SELFINVIN:
        return Text("self") + Text("ga") + Text("invinsible") + ((op & OP_OFF) ? Text("not") : std::string());
    // The plain phrase already means on, so a word is added only for off, unlike the case above.
    case COND_STEPED:
        return Text("steped");
    case COND_RELATION:
        return Text((op & OP_ON) ? "front" : "back");
    default:
        // Rule types arrive here, so one function describes both conditions and rules; an unknown
        // type gives an empty string.
        return DescribeRule(type, param);
    }
}

std::string DescribeConditionTarget(std::uint32_t target)
{
    std::string text;
    // Size comes before who in the phrase, and large wins if both size bits are set. A target of 0
    // gives an empty string.
    if (target & TARGET_LARGE)
        text += Text("large") + Text("No");
    else if (target & TARGET_SMALL)
        text += Text("small") + Text("No");
    if (const char* who = FirstSet(target, kWho))
        text += Text(who);
    return text;
}

} // namespace thv
