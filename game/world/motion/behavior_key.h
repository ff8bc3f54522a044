#pragma once
// Motion command keys: one command's behaviour at one frame of a motion, with the value read
// for that frame from the behaviour file. A key is its key part (CBehaviorKey) followed by its
// value part (one of the eight value kinds below); every command has a key class over the
// typed key of its kind (behavior_commands.cpp).
//
// Result bits of Execute and Idle: kMotionEndPass ends the second pass of a run,
// kMotionChanged says the motion was replaced, kMotionDeferred asks to be run again in the
// second pass (input_interface.h).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/core/ref_object.h"
#include "framework/io/stream.h"
#include "framework/scene/key_table.h"
#include "game/world/characters/input_interface.h"

namespace thv {

// Type codes of record fields.
inline constexpr std::uint8_t kFieldByte = 2;
inline constexpr std::uint8_t kFieldInt = 4;
inline constexpr std::uint8_t kFieldFloat = 5;
inline constexpr std::uint8_t kFieldText = 6;

// Longest string field, its terminating zero counted.
inline constexpr std::uint32_t kKeyTextMax = 255;

// Degrees to radians as motion data turns them.
inline constexpr float kDegreesToRadians = 0.017453292f;

// The file whose records are being read on this thread, named by the readers' log lines.
class CBehaviorReadScope {
public:
    explicit CBehaviorReadScope(const std::string& fileName);
    ~CBehaviorReadScope();
    CBehaviorReadScope(const CBehaviorReadScope&) = delete;
    CBehaviorReadScope& operator=(const CBehaviorReadScope&) = delete;
    static const std::string& CurrentFile();
    // Logs the line the first time its topic comes up while this file is read (every time outside
    // a read), so one damaged file says what is wrong with it once, and every load says it again.
    static void LogOnce(const std::string& topic, const std::string& line);

private:
    std::string name_;
    CBehaviorReadScope* previous_;
    std::set<std::string> logged_;
};

// Record field readers. A short read throws Common::CException "Failed Read:" + file; a string
// whose count passes kKeyTextMax skips its bytes (so the next field is read from the right
// place), logs "Failed Read:" + file and leaves the text empty.
void ReadKeyField(bren::CStream& stream, std::uint8_t& value);
void ReadKeyField(bren::CStream& stream, std::int32_t& value);
void ReadKeyField(bren::CStream& stream, float& value);
void ReadKeyText(bren::CStream& stream, std::string& text);

// Runs read inside the reader's catch table: an exception of the framework or the runtime is
// logged as "exception CatchHandler", a thrown string as "_STL::string CatchHandler", a
// character pointer as "char* CatchHandler", anything else as "unknown CatchHandler".
template <class F>
void ReadRecordCatching(F&& read);
void LogRecordFailure();

// Throws Common::CException "QUBEX::dbgcheckformat format is different(N)", N being id's low
// 16 bits, unless flag, count and codes equal the signature.
void CheckRecordFormat(std::uint32_t id, std::uint8_t flag, std::uint8_t count, const std::uint8_t* codes,
                       std::uint8_t expectedFlag, const std::vector<std::uint8_t>& expectedCodes);

// ---- value kinds ----------------------------------------------------------------------------

class CVec3KeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 0;
    static std::vector<std::uint8_t> Codes() { return {kFieldFloat, kFieldFloat, kFieldFloat}; }
    void ReadRecord(bren::CStream& stream);
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

class CFloatKeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 0;
    static std::vector<std::uint8_t> Codes() { return {kFieldFloat}; }
    void ReadRecord(bren::CStream& stream);
    float value = 0.0f;
};

class CByteKeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 0;
    static std::vector<std::uint8_t> Codes() { return {kFieldByte}; }
    void ReadRecord(bren::CStream& stream);
    std::uint8_t value = 0;
};

class CByteByteFloatKeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 0;
    static std::vector<std::uint8_t> Codes() { return {kFieldByte, kFieldByte, kFieldFloat}; }
    void ReadRecord(bren::CStream& stream);
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    float value = 0.0f;
};

class CBlurKeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 0;
    static std::vector<std::uint8_t> Codes() { return {kFieldByte, kFieldFloat, kFieldInt, kFieldFloat, kFieldFloat}; }
    void ReadRecord(bren::CStream& stream);
    std::uint8_t first = 0;   // delay
    float second = 0.0f;      // scale
    std::int32_t third = 0;   // colour 0xAARRGGBB
    float fourth = 0.0f;      // centre x
    float fifth = 0.0f;       // centre y
};

// A u16 element count, then that many bytes.
class CByteListKeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 1;
    static std::vector<std::uint8_t> Codes() { return {kFieldByte}; }
    void ReadRecord(bren::CStream& stream);
    std::vector<std::uint8_t> bytes;
};

class CFloatTextKeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 0;
    static std::vector<std::uint8_t> Codes() { return {kFieldFloat, kFieldText}; }
    void ReadRecord(bren::CStream& stream);
    float value = 0.0f;
    std::string text;
};

class CTextKeyValue : public bren::CKeyValue {
public:
    static constexpr std::uint8_t kFlag = 0;
    static std::vector<std::uint8_t> Codes() { return {kFieldText}; }
    void ReadRecord(bren::CStream& stream);
    std::string text;
};

// One target of a name list: a motion and the frame it starts at, or (number -1) a callback of
// the character's motion-event table.
struct NameListEntry {
    std::string name;
    std::int32_t number = 0;
};
using NameList = std::vector<NameListEntry>;

// The test a name-list entry's receiver makes with its character before acting.
class CMotionCondition {
public:
    virtual bool Test(CInputInterface* character) = 0;
    virtual ~CMotionCondition() = default;
};

class CConstantCondition : public CMotionCondition {
public:
    explicit CConstantCondition(bool answer) : answer_(answer) {}
    bool Test(CInputInterface*) override { return answer_; }

private:
    bool answer_;
};

// The one condition every name-list key holds, answering true (made on first use).
const bren::ref_object<CMotionCondition>& GetTrueCondition();

// The entries of a name-list text: "CB_" + name is one callback entry {name, -1}; otherwise
// pieces separated by ':' (quotes ' and " protect a ':' and are dropped, empty pieces are
// dropped), each "name" or "name,number" (number read as ParseUInt reads it, 0 when it does
// not read). The text ":" gives no entry.
NameList ParseNameListText(const std::string& text);
void ParseNameEntry(const std::string& text, NameListEntry& entry);

// The text with the entries and condition made from it. Copies share the entry list and the
// condition and own their text.
class CNameListKeyValue : public CTextKeyValue {
public:
    // The text, then the entries and condition rebuilt from it.
    void ReadRecord(bren::CStream& stream);
    // Sets the text and rebuilds the entries (as a read does).
    void SetText(const std::string& text);
    // Null before the first read.
    const NameList* GetEntries() const { return entries.get(); }

    bren::ref_object<bren::CKeyValue> spare; // never filled; copied and released with the key
    bren::ref_object<NameList> entries;
    bren::ref_object<CMotionCondition> condition;
};

// The follow-up step of every name-list command: a callback entry first in the list goes to
// InvokeMotionCallback; otherwise one entry (drawn with GetRandom when there are several) goes
// to ChangeMotionTo with its number. A list without entries answers 0.
std::int32_t GotoListedMotion(const CNameListKeyValue& key, std::uint8_t flags, CInputInterface& target);

// ---- key classes ----------------------------------------------------------------------------

class CBehaviorAction {
public:
    virtual ~CBehaviorAction() = default;
    virtual std::int32_t Execute(std::uint8_t flags, CInputInterface& target) = 0;
    // A frame without a key: the track's prototype key is asked.
    virtual std::int32_t Idle(std::uint8_t /*flags*/, CInputInterface& /*target*/) { return 0; }
};

class CBehaviorKey : public CBehaviorAction {
public:
    // Reads the key's record; motion and frame are not used by any record.
    virtual void Parse(bren::CStream& stream, std::int32_t motion, std::uint16_t frame) = 0;
    std::int32_t Accept(std::uint8_t flags, CInputInterface& visitor) { return visitor.AcceptFirst(flags, *this); }
    std::int32_t AcceptIdle(std::uint8_t flags, CInputInterface& visitor) { return visitor.AcceptSecond(flags, *this); }
    // Puts the character back to the command's neutral state (leaving the motion).
    virtual void Reset(CInputInterface& /*target*/) {}
    virtual void CheckFormat(std::uint32_t id, std::uint8_t flag, std::uint8_t count, const std::uint8_t* codes) const = 0;
};

template <class V>
class CTypedBehaviorKey : public CBehaviorKey, public V {
public:
    using Value = V;
    void Parse(bren::CStream& stream, std::int32_t, std::uint16_t) override
    {
        static_cast<V&>(*this) = V();
        ReadRecordCatching([&] { V::ReadRecord(stream); });
    }
    void CheckFormat(std::uint32_t id, std::uint8_t flag, std::uint8_t count, const std::uint8_t* codes) const override
    {
        CheckRecordFormat(id, flag, count, codes, V::kFlag, V::Codes());
    }
};

template <class F>
void ReadRecordCatching(F&& read)
{
    try {
        read();
    } catch (...) {
        LogRecordFailure();
    }
}

} // namespace thv
