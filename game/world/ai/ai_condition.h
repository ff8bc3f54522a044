#pragma once
// The words of AI conditions ("if" elements) and rules ("do" elements): type, op and target
// codes, how their texts are read and written back, the parameter forms, and the editor's
// sentence for a condition or rule.
#include <cstdint>
#include <string>

#include "framework/io/xml_reader.h"
#include "framework/io/xml_writer.h"

namespace thv {

class CAiml;

enum : std::uint32_t {
    COND_DISTANCE = 0x1,
    COND_ANGLE = 0x2,
    COND_STATUS = 0x4,
    COND_ABNSTATE = 0x8,
    COND_RATE = 0x10,
    COND_TARGETED = 0x20,
    COND_ATTACKER = 0x40,
    COND_HITTED = 0x80,
    COND_INVINSIBLE = 0x100,
    RULE_ACTION = 0x200,
    RULE_CHASE = 0x400,
    RULE_BASIC = 0x800,
    RULE_LOST = 0x1000,
    COND_SELFINVIN = 0x4000,
    COND_STEPED = 0x8000,
    COND_RELATION = 0x10000,
};

enum : std::uint32_t {
    OP_LESS = 0x1,
    OP_GREATER = 0x2,
    OP_TOP = 0x4,
    OP_WORST = 0x8,
    OP_AND = 0x10,
    OP_ON = 0x20,
    OP_OFF = 0x40,
    OP_RATE = 0x80,
    OP_RANK = 0x100,
    OP_TOTAL = 0x200,
};

enum : std::uint32_t {
    TARGET_SELF = 0x1,
    TARGET_PARTNER = 0x2,
    TARGET_ENEMY = 0x4,
    TARGET_LEADER = 0x8,
    TARGET_LARGE = 0x10,
    TARGET_SMALL = 0x20,
    TARGET_WHO_MASK = 0xF,
};

// An "if" element: what to test, how to compare, whom, and a free parameter.
struct AiConditionSpec {
    std::uint32_t type = 0;
    std::uint32_t op = 0;
    std::uint32_t target = 0;
    std::string param;
};

// A "do" element: a rule type and its parameter.
struct AiActionSpec {
    std::uint32_t type = 0;
    std::string param;
};

// Exact, case-sensitive words; 0 for any other.
std::uint32_t ConditionTypeFromName(const std::string& word);
// "" for a code without a word.
std::string ConditionTypeName(std::uint32_t type);
// The first main word found anywhere in the text, plus the first modifier found.
std::uint32_t ConditionOpFromText(const std::string& text);
// The main word of the lowest main bit, "|" and the modifier when there is one.
std::string ConditionOpText(std::uint32_t op);
std::uint32_t ConditionTargetFromText(const std::string& text);
// The who word, "|" and the size word when there is one ("|large" without a who word).
std::string ConditionTargetText(std::uint32_t target);

// False when the element has no non-empty "type" (the element then holds a script). A type
// without "op" throws "NotFound:op(line)".
bool ParseIf(bren::CXmlReader& reader, const char** attributes, AiConditionSpec& out);
// False when the element has no non-empty "type".
bool ParseDo(bren::CXmlReader& reader, const char** attributes, AiActionSpec& out);

// "if" with "type", "op", "target" (when not 0) and "param" (when not empty).
bren::XmlNodeRef WriteCondition(const AiConditionSpec& condition);
// "do" with "type" and "param".
bren::XmlNodeRef WriteRule(const AiActionSpec& rule);

// Tokens of a parameter: split at ",", "'" and the double quote quoting.
std::vector<std::string> SplitConditionParam(const std::string& param);
// The stat key of the first token; the number of the second for less and greater ops.
void ParseStatusParam(const std::string& param, std::uint32_t op, std::uint32_t& statKey, std::int32_t& number);

// The editor's sentence; the definition gives the display names of hitted conditions (may be
// null). Empty when no template applies.
std::string DescribeCondition(std::uint32_t type, std::uint32_t op, const std::string& param, const CAiml* definition);
std::string DescribeConditionTarget(std::uint32_t target);

} // namespace thv
