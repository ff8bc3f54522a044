/*
 * Reads the records of motion command keys and carries out the step that name-list keys share.
 * Each ReadRecord pulls its fields in file order through the ReadKeyField overloads and
 * ReadKeyText, which throw on a short read; the typed key's Parse catches that and
 * LogRecordFailure logs it, so loading goes on. The file name in those messages comes from a
 * per-thread scope that must be open while records are read. Name-list text is parsed into entries
 * at read time, and GotoListedMotion later picks one of them.
 */
#include "game/world/motion/behavior_key.h"

#include <cstring>
#include <exception>

#include "framework/core/exception.h"
#include "framework/core/log.h"
#include "framework/core/random.h"
#include "framework/core/text.h"

namespace thv {

namespace {

// Innermost open scope on this thread, null outside a read. It points at an object its creator
// owns, so scopes must close in reverse order of opening.
thread_local CBehaviorReadScope* t_reading = nullptr;

[[noreturn]] void ThrowReadFailure()
{
    throw bren::Common::CException("Failed Read:" + CBehaviorReadScope::CurrentFile());
}

void ReadBytes(bren::CStream& stream, void* target, std::uint32_t count)
{
    if (!stream.Read(target, count))
        ThrowReadFailure();
}

} // namespace

// previous_ takes the outer scope before the body replaces it, which lets a nested load hand the
// name back when it ends.
CBehaviorReadScope::CBehaviorReadScope(const std::string& fileName) : name_(fileName), previous_(t_reading)
{
    t_reading = this;
}

CBehaviorReadScope::~CBehaviorReadScope() { t_reading = previous_; }

const std::string& CBehaviorReadScope::CurrentFile()
{
    static const std::string none;
    return t_reading ? t_reading->name_ : none;
}

void CBehaviorReadScope::LogOnce(const std::string& topic, const std::string& line)
{
    // Outside a read there is no set to remember topics, so the line is written. Inside one only
    // the topic counts: a second line with different wording under the same topic is dropped.
    if (t_reading && !t_reading->logged_.insert(topic).second)
        return;
    bren::GetLogStream() << line << std::endl;
}

void ReadKeyField(bren::CStream& stream, std::uint8_t& value) { ReadBytes(stream, &value, 1); }

void ReadKeyField(bren::CStream& stream, std::int32_t& value)
{
    std::uint8_t b[4];
    ReadBytes(stream, b, 4);
    // Little-endian assembly, independent of the host: bytes 01 02 00 00 give 513. Widening to
    // unsigned first keeps the shift by 24 from overflowing a signed int.
    value = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                         std::uint32_t(b[3]) << 24);
}

void ReadKeyField(bren::CStream& stream, float& value)
{
    std::int32_t bits = 0;
    ReadKeyField(stream, bits);
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f, not
    // 1065353216.0f.
    std::memcpy(&value, &bits, 4);
}

void ReadKeyText(bren::CStream& stream, std::string& text)
{
    text.clear();
    WORD count = 0;
    if (!stream.ReadU16(count))
        ThrowReadFailure();
    if (count > kKeyTextMax) {
        // Skipping the declared bytes keeps the following fields where the writer put them.
        const LONG remaining = stream.GetRemaining();
        // Limits the skip to what the stream still holds: 300 declared with 120 left skips 120.
        // The return below is a normal one, so the record's remaining fields are still read.
        const LONG skip = remaining < LONG(count) ? (remaining > 0 ? remaining : 0) : LONG(count);
        stream.Seek(skip, bren::STREAM_SEEK_CURRENT);
        bren::WriteLog("Failed Read:" + CBehaviorReadScope::CurrentFile());
        return;
    }
    std::string bytes(count, '\0');
    if (count != 0)
        ReadBytes(stream, bytes.data(), count);
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos)
        bytes.resize(zero);
    text = std::move(bytes);
}

// Runs inside the catch block of ReadRecordCatching, while the exception is still current. The
// nested handlers let nothing out, even when logging itself fails.
void LogRecordFailure()
{
    try {
        bren::LogCaughtException();
    } catch (...) {
        // Writing the entry failed in turn: reported like any other unknown failure.
        try {
            bren::WriteLog(bren::GetErrorText(0), "unknown CatchHandler");
        } catch (...) {
        }
    }
}

void CheckRecordFormat(std::uint32_t id, std::uint8_t flag, std::uint8_t count, const std::uint8_t* codes,
                       std::uint8_t expectedFlag, const std::vector<std::uint8_t>& expectedCodes)
{
    // The size test comes first, so the loop indexes codes only when the count matches. Null codes
    // can match only an empty signature.
    bool same = flag == expectedFlag && count == expectedCodes.size();
    for (std::size_t i = 0; same && i < expectedCodes.size(); ++i)
        same = codes != nullptr && codes[i] == expectedCodes[i];
    // Only the low 16 bits are printed: id 0x10005 shows as 5.
    if (!same)
        throw bren::Common::CException(
            bren::FormatString("QUBEX::dbgcheckformat format is different(%d)", int(id & 0xFFFF)));
}

// ---- value kinds ----------------------------------------------------------------------------

void CVec3KeyValue::ReadRecord(bren::CStream& stream)
{
    ReadKeyField(stream, x);
    ReadKeyField(stream, y);
    ReadKeyField(stream, z);
}

void CFloatKeyValue::ReadRecord(bren::CStream& stream) { ReadKeyField(stream, value); }

void CByteKeyValue::ReadRecord(bren::CStream& stream) { ReadKeyField(stream, value); }

void CByteByteFloatKeyValue::ReadRecord(bren::CStream& stream)
{
    ReadKeyField(stream, first);
    ReadKeyField(stream, second);
    ReadKeyField(stream, value);
}

void CBlurKeyValue::ReadRecord(bren::CStream& stream)
{
    // Must follow the order of Codes(): byte, float, int, float, float, 17 bytes in all. After a
    // short read the fields not reached keep the defaults Parse set.
    ReadKeyField(stream, first);
    ReadKeyField(stream, second);
    ReadKeyField(stream, third);
    ReadKeyField(stream, fourth);
    ReadKeyField(stream, fifth);
}

void CByteListKeyValue::ReadRecord(bren::CStream& stream)
{
    WORD count = 0;
    if (!stream.ReadU16(count))
        ThrowReadFailure();
    // The count is the file's word: only the bytes present are taken before the failure shows.
    const LONG remaining = stream.GetRemaining();
    // Bounds the allocation by the stream. With 10 declared and 4 left, the key keeps those 4
    // bytes, then the throw below reports the shortage.
    const std::uint32_t present = remaining < LONG(count) ? std::uint32_t(remaining > 0 ? remaining : 0) : count;
    bytes.assign(present, 0);
    if (present != 0)
        ReadBytes(stream, bytes.data(), present);
    if (present < count)
        ThrowReadFailure();
}

void CFloatTextKeyValue::ReadRecord(bren::CStream& stream)
{
    ReadKeyField(stream, value);
    ReadKeyText(stream, text);
}

void CTextKeyValue::ReadRecord(bren::CStream& stream) { ReadKeyText(stream, text); }

// ---- name lists -----------------------------------------------------------------------------

const bren::ref_object<CMotionCondition>& GetTrueCondition()
{
    static const bren::ref_object<CMotionCondition> condition(new CConstantCondition(true));
    return condition;
}

void ParseNameEntry(const std::string& text, NameListEntry& entry)
{
    // "Walk,5" gives name "Walk" and number 5; without a comma the number is 0.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        entry.name = text;
        entry.number = 0;
        return;
    }
    entry.name = text.substr(0, comma);
    std::uint32_t number = 0;
    if (!bren::ParseUInt(text.c_str() + comma + 1, number))
        number = 0;
    entry.number = std::int32_t(number);
}

NameList ParseNameListText(const std::string& text)
{
    NameList entries;
    // The prefix wins over both separators: "CB_Hit:2" is one callback named "Hit:2".
    if (text.compare(0, 3, "CB_") == 0) {
        entries.push_back({text.substr(3), -1});
        return entries;
    }
    // Text without ':' bypasses the tokenizer, so its quotes stay in the name, and empty text
    // still yields one entry with an empty name.
    if (text.find(':') == std::string::npos) {
        entries.emplace_back();
        ParseNameEntry(text, entries.back());
        return entries;
    }
    std::vector<std::string> tokens;
    bren::TokenizeString(text, tokens, {":"}, {"'", "\""}, false);
    entries.resize(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i)
        ParseNameEntry(tokens[i], entries[i]);
    return entries;
}

void CNameListKeyValue::ReadRecord(bren::CStream& stream)
{
    condition = GetTrueCondition();
    text.clear();
    // The text reader reports its own failures; the entries follow what was read.
    ReadRecordCatching([&] { ReadKeyText(stream, text); });
    entries = bren::ref_object<NameList>(new NameList(ParseNameListText(text)));
}

void CNameListKeyValue::SetText(const std::string& newText)
{
    condition = GetTrueCondition();
    text = newText;
    // A fresh list replaces the old one instead of changing it, since copies of this key may share
    // the old list.
    entries = bren::ref_object<NameList>(new NameList(ParseNameListText(text)));
}

std::int32_t GotoListedMotion(const CNameListKeyValue& key, std::uint8_t flags, CInputInterface& target)
{
    const NameList* entries = key.GetEntries();
    if (entries == nullptr || entries->empty())
        return 0;
    const NameListEntry& first = entries->front();
    // Only the first entry is tested. In "Walk:CB_Hit" the prefix is not at the start of the text,
    // so both pieces are ordinary motions with number 0.
    if (first.number == -1)
        return target.InvokeMotionCallback(flags, first, key.condition.get());
    std::size_t index = 0;
    // A single entry uses up no random number. With three entries a draw of 7 picks index 1.
    if (entries->size() > 1)
        index = bren::GetRandom().Next() % entries->size();
    const NameListEntry& picked = (*entries)[index];
    return target.ChangeMotionTo(flags, picked, picked.number, key.condition.get());
}

} // namespace thv
