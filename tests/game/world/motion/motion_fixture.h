/*
 * Scripts one side of a motion test and records the other: the code under test asks a fake
 * character for its motion, frame and transition results, and the answers come from public fields
 * the test fills in. The commands it issues end up as strings in one list, in call order, ready to
 * compare with an expected sequence. Execution loops back through the target, which hands keys
 * their Execute or Idle call, and those keys then call the target's commands. The free functions
 * build the matching input, assembling columns byte by byte and then rows into a behaviour file.
 * Expected strings must follow the exact number formats used here.
 */
#pragma once
// A recording command target for the motion tests: its motion index, frame and answers are
// scripted, and every command it receives is noted as text ("Translate(0,0,0.5)").
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/core/text.h"
#include "framework/scene/animation_list.h"
#include "game/data/attack_tables.h"
#include "game/world/characters/input_interface.h"
#include "game/world/motion/behavior_key.h"
#include "game/world/motion/behavior_track.h"
#include "tests/framework/scene/mta_test_support.h"

namespace motiontest {

using thv::CInputInterface;

// Formats with %g, so trailing zeros vanish and six significant digits remain: 0.5f gives "0.5"
// and 1.0f gives "1". Expected call strings have to be written in that form.
inline std::string F(float v) { return bren::FormatString("%g", double(v)); }

// Getters, ApplyRethink, the two Accept methods and RestartMotionTracks leave no entry in calls;
// the command and transition overrides do. Byte arguments go through std::to_string, which
// promotes them to int, so a value of 1 is noted as "1" and not as a control character.
class CRecordingTarget : public CInputInterface {
public:
    // The test sets this directly; within the class only a ChangeMotionTo answered with 2 changes
    // it.
    std::int32_t motion = 0;
    // Does not advance by itself: the test steps it, ChangeMotionTo may set it, and
    // CursorSkillTick may put it back to 0.
    std::uint16_t frame = 0;
    // Answers of ApplyRethink, one per call (0 once they run out).
    std::deque<std::int32_t> runFlags;
    // Answers of the transition operations by name ("TryAttack", "ChangeMotionTo", ...);
    // 0 when not given. A ChangeMotionTo answering 2 moves to motionByName's index.
    std::map<std::string, std::int32_t> answers;
    // Consulted only when the ChangeMotionTo answer is 2. A name without an entry leaves motion
    // and frame as they are, though 2 is still returned.
    std::map<std::string, std::int32_t> motionByName;
    // Transition operations that take their window and follow the key's list, as characters do.
    std::set<std::string> follow;
    // GetMotionName hands out the address of this member, so that pointer is never null and lasts
    // as long as the target. It is not updated when motion changes; a test that needs the two to
    // agree sets both.
    bren::CAnimationEntry current;
    // Hit records by the index that FindHitDefinition is asked for.
    std::map<std::uint8_t, thv::CAttackHitRecord> hits;
    // Borrowed, not deleted here, so the set must stay alive while RestartMotionTracks can be
    // called. Null turns that call into a no-op.
    thv::CBehaviorSet* set = nullptr;
    // Grows for the whole life of the target, since nothing here empties it; a test checking one
    // step at a time clears it between steps.
    std::vector<std::string> calls;

    std::int32_t GetMotionIndex() override { return motion; }
    std::uint16_t GetMotionFrame() override { return frame; }
    const bren::CAnimationEntry* GetMotionName() override { return &current; }
    // Consumes the script from the front: with runFlags {1, 0, 2} the first three calls return 1,
    // 0 and 2, and later ones return 0. An unexpected extra call therefore shifts the remaining
    // answers.
    std::int32_t ApplyRethink() override
    {
        if (runFlags.empty())
            return 0;
        const std::int32_t f = runFlags.front();
        runFlags.pop_front();
        return f;
    }
    // Double dispatch: the first pass runs the key's Execute with this target, so what gets noted
    // is whatever the key calls back. AcceptSecond does the same with Idle.
    std::int32_t AcceptFirst(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Execute(flags, *this); }
    std::int32_t AcceptSecond(std::uint8_t flags, thv::CBehaviorAction& key) override { return key.Idle(flags, *this); }
    void RestartMotionTracks() override
    {
        // Uses the motion index current at this moment, so a motion change has to be stored before
        // the restart is requested.
        if (set)
            set->ResetMotion(motion, *this);
    }

    void Translate(const D3DXVECTOR3& v) override { Note("Translate(" + F(v.x) + "," + F(v.y) + "," + F(v.z) + ")"); }
    void AddRotation(float d) override { Note("AddRotation(" + F(d) + ")"); }
    void SetOrientation(float d) override { Note("SetOrientation(" + F(d) + ")"); }
    void SetOrientationEx(std::int32_t a, std::uint8_t m, float r) override
    {
        Note("SetOrientationEx(" + std::to_string(a) + "," + std::to_string(m) + "," + F(r) + ")");
    }
    void InputRotation() override { Note("InputRotation"); }
    void InitInertia(float v) override { Note("InitInertia(" + F(v) + ")"); }
    void ApplyInertia() override { Note("ApplyInertia"); }
    void RiseUp(float v) override { Note("RiseUp(" + F(v) + ")"); }
    void SetGravityRate(float v) override { Note("SetGravityRate(" + F(v) + ")"); }
    void ResetGravity(std::uint8_t m) override { Note("ResetGravity(" + std::to_string(m) + ")"); }
    void ClearMotion() override { Note("ClearMotion"); }
    void ClearAttack(std::uint8_t m) override { Note("ClearAttack(" + std::to_string(m) + ")"); }
    void ClearVictims() override { Note("ClearVictims"); }
    void FlipDirection() override { Note("FlipDirection"); }
    void LookAtAttacker(std::uint8_t m) override { Note("LookAtAttacker(" + std::to_string(m) + ")"); }
    void SetVisualAF(std::uint8_t s) override { Note("SetVisualAF(" + std::to_string(s) + ")"); }
    void SetEdgeAF(std::uint8_t on) override { Note("SetEdgeAF(" + std::to_string(on) + ")"); }
    void SetVisible(std::uint8_t on) override { Note("SetVisible(" + std::to_string(on) + ")"); }
    void SetInvincible(std::uint8_t on) override { Note("SetInvincible(" + std::to_string(on) + ")"); }
    void Shake(std::uint8_t l) override { Note("Shake(" + std::to_string(l) + ")"); }
    void ShakeEx(std::uint8_t l, std::uint8_t d, float r, bren::ref_object<thv::CShakeRequest>& request) override
    {
        // Only whether the request is empty gets noted. The reference is left untouched, so a
        // caller that expects it to be filled will still find it as it was passed in.
        Note("ShakeEx(" + std::to_string(l) + "," + std::to_string(d) + "," + F(r) + "," +
             (request.empty() ? "empty" : "set") + ")");
    }
    void Blur(std::uint8_t d, float s, std::int32_t c, float x, float y) override
    {
        // The cast to unsigned matches %08x and keeps negative values readable: -1 is noted as
        // "ffffffff", and small values are padded to eight digits.
        Note("Blur(" + std::to_string(d) + "," + F(s) + "," + bren::FormatString("%08x", unsigned(c)) + "," + F(x) +
             "," + F(y) + ")");
    }
    void SkillSignalOff() override { Note("SkillSignalOff"); }
    void SkillSignalOn() override { Note("SkillSignalOn"); }
    void PlayMotionEffect(std::uint8_t i) override { Note("PlayMotionEffect(" + std::to_string(i) + ")"); }
    bren::ref_object<thv::CHit> StartHit(const thv::CAttackHitRecord& r) override
    {
        // The record is identified in the note by timingCount1 alone, so records that must be told
        // apart need different values there. The result is an empty reference, meaning no hit
        // object exists afterwards.
        Note("StartHit(" + std::to_string(r.timingCount1) + ")");
        return {};
    }
    void PlayMotionSound(const bren::CAnimationEntry* m, std::uint8_t i) override
    {
        // A null entry is noted as "null" instead of being dereferenced.
        Note("PlayMotionSound(" + (m ? m->name : std::string("null")) + "," + std::to_string(i) + ")");
    }
    void PlayMotionVoice(std::uint8_t i) override { Note("PlayMotionVoice(" + std::to_string(i) + ")"); }
    void MoveCamera(std::uint8_t on) override { Note("MoveCamera(" + std::to_string(on) + ")"); }
    void DecreaseHp(float v) override { Note("DecreaseHp(" + F(v) + ")"); }
    std::int32_t InvokeMotionCallback(std::uint8_t flags, const thv::NameListEntry& e, thv::CMotionCondition*) override
    {
        // The condition is neither tested nor noted here, unlike in ChangeMotionTo.
        Note("InvokeMotionCallback(" + std::to_string(flags) + "," + e.name + ")");
        return Answer("InvokeMotionCallback");
    }
    std::int32_t ChangeMotionTo(std::uint8_t flags, const thv::NameListEntry& e, std::int32_t number,
                                thv::CMotionCondition* condition) override
    {
        // The condition is tested while the note is built, so it sees the motion and frame from
        // before any change. A null condition is noted as "false", the same as a failing one, and
        // the result has no effect on the answer.
        Note("ChangeMotionTo(" + std::to_string(flags) + "," + e.name + "," + std::to_string(number) + "," +
             (condition && condition->Test(this) ? "true" : "false") + ")");
        const std::int32_t a = Answer("ChangeMotionTo");
        // With answer 2 and motionByName["win"] = 3, a call for "win" with number 5 sets motion to
        // 3 and frame to 5. The count check comes first because operator[] would insert an unknown
        // name with index 0 and jump there. The number is cut to 16 bits.
        if (a == 2 && motionByName.count(e.name)) {
            motion = motionByName[e.name];
            frame = std::uint16_t(number);
        }
        return a;
    }
    std::int32_t CursorDown(std::uint8_t flags, const thv::CNameListKeyValue& k) override { return Transition("CursorDown", flags, k); }
    std::int32_t CursorUp(std::uint8_t flags, const thv::CNameListKeyValue& k) override { return Transition("CursorUp", flags, k); }
    std::int32_t TryAttack(std::uint8_t flags, const thv::CNameListKeyValue& k, std::uint8_t b, std::uint8_t c,
                           std::uint8_t a) override
    {
        // Noted before the list is followed, so whatever GotoListedMotion calls on this target is
        // recorded after this entry. The byte arguments appear in parameter order: b, c, a.
        Note("TryAttack(" + std::to_string(flags) + "," + k.text + "," + std::to_string(b) + "," + std::to_string(c) +
             "," + std::to_string(a) + ")");
        // TryAttack is the only operation that looks in follow; putting another name there has no
        // effect. When followed, the scripted answer for "TryAttack" is ignored.
        if (follow.count("TryAttack"))
            return thv::GotoListedMotion(k, flags, *this);
        return Answer("TryAttack");
    }
    std::int32_t TryKeyToggle(std::uint8_t flags, const thv::CNameListKeyValue& k, std::uint8_t bit,
                              std::uint16_t mask) override
    {
        // The mask is noted in hexadecimal without padding, so 0x10 reads "0x10", while the bit
        // stays decimal.
        Note("TryKeyToggle(" + std::to_string(flags) + "," + k.text + "," + std::to_string(bit) + "," +
             bren::FormatString("0x%x", unsigned(mask)) + ")");
        return Answer("TryKeyToggle");
    }
    std::int32_t TryLand(std::uint8_t flags, const thv::CNameListKeyValue& k) override { return Transition("TryLand", flags, k); }
    std::int32_t TryAir(std::uint8_t flags, const thv::CNameListKeyValue& k) override { return Transition("TryAir", flags, k); }
    std::int32_t TryMinusGravity(std::uint8_t flags, const thv::CNameListKeyValue& k) override
    {
        return Transition("TryMinusGravity", flags, k);
    }
    std::int32_t SetVictimMode(std::uint8_t flags, const thv::CNameListKeyValue& k) override
    {
        // Scripted per pass: "SetVictimMode1" in the first, "SetVictimMode0" in the second.
        Note("SetVictimMode(" + std::to_string(flags) + "," + k.text + ")");
        // The flags value becomes part of the lookup name, so an answer stored under plain
        // "SetVictimMode" is never found.
        return Answer("SetVictimMode" + std::to_string(flags));
    }
    std::int32_t CursorSkillTick(std::uint8_t flags, std::uint8_t v) override
    {
        Note("CursorSkillTick(" + std::to_string(flags) + "," + std::to_string(v) + ")");
        const std::int32_t a = Answer("CursorSkillTick");
        if (a == 2)
            frame = 0; // restarts the current motion
        return a;
    }
    std::int32_t TryLiberation(std::uint8_t flags, float t, const std::string& m) override
    {
        Note("TryLiberation(" + std::to_string(flags) + "," + F(t) + "," + m + ")");
        return Answer("TryLiberation");
    }
    const thv::CAttackHitRecord* FindHitDefinition(const bren::CAnimationEntry* m, std::uint8_t index) override
    {
        Note("FindHitDefinition(" + (m ? m->name : std::string("null")) + "," + std::to_string(index) + ")");
        // The lookup is noted even when it misses, and find keeps a miss from adding a record. The
        // returned pointer refers into the map, where it stays valid until that entry is erased.
        auto it = hits.find(index);
        return it == hits.end() ? nullptr : &it->second;
    }

private:
    void Note(const std::string& s) { calls.push_back(s); }
    // Uses find so that an unscripted name yields 0 without being added to answers.
    std::int32_t Answer(const std::string& name) const
    {
        auto it = answers.find(name);
        return it == answers.end() ? 0 : it->second;
    }
    // Shared by the transitions that carry just flags and a key: note first, then answer by name.
    // The flags do not influence the answer, so both passes get the same one.
    std::int32_t Transition(const char* name, std::uint8_t flags, const thv::CNameListKeyValue& k)
    {
        Note(std::string(name) + "(" + std::to_string(flags) + "," + k.text + ")");
        return Answer(name);
    }
};

// ---- behaviour file bytes -------------------------------------------------------------------

using mtatest::Bytes;
using mtatest::Put16;
using mtatest::Put32;
using mtatest::PutString;

inline void PutFloat(Bytes& b, float v)
{
    // Copies the bit pattern instead of converting the value: 1.0f is written as 0x3F800000, where
    // a cast to an integer would write 1.
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    Put32(b, bits);
}

// A column head: name, flag, codes, key count; the keys follow as the caller appends them.
inline Bytes ColumnHead(const std::string& command, std::uint8_t flag, const std::vector<std::uint8_t>& codes,
                        std::uint16_t keys)
{
    // The number of codes is stored in one byte, so at most 255 fit. The key count is written
    // before any key exists; the caller must append exactly that many, or a reader loses its place
    // in the following bytes.
    Bytes b;
    PutString(b, command);
    b.push_back(flag);
    b.push_back(std::uint8_t(codes.size()));
    b.insert(b.end(), codes.begin(), codes.end());
    Put16(b, keys);
    return b;
}

// A name-list column ("Goto", "AttackA", ...) with one text key per frame.
inline Bytes TextColumn(const std::string& command, const std::vector<std::pair<std::uint16_t, std::string>>& keys)
{
    // The single code 6 goes with keys made of a 16-bit frame and a string. Keys are written in
    // the order given, without sorting.
    Bytes b = ColumnHead(command, 0, {6}, std::uint16_t(keys.size()));
    for (const auto& [frame, text] : keys) {
        Put16(b, frame);
        PutString(b, text);
    }
    return b;
}

// A one-byte column ("Hidden", "Clear", ...).
inline Bytes ByteColumn(const std::string& command, const std::vector<std::pair<std::uint16_t, std::uint8_t>>& keys)
{
    // Code 2 goes with a single byte after each frame number; the code and the key layout have to
    // change together.
    Bytes b = ColumnHead(command, 0, {2}, std::uint16_t(keys.size()));
    for (const auto& [frame, v] : keys) {
        Put16(b, frame);
        b.push_back(v);
    }
    return b;
}

// A one-float column ("AddRotation", "GravityRate", ...).
inline Bytes FloatColumn(const std::string& command, const std::vector<std::pair<std::uint16_t, float>>& keys)
{
    // Code 5 goes with a four-byte float after each frame number.
    Bytes b = ColumnHead(command, 0, {5}, std::uint16_t(keys.size()));
    for (const auto& [frame, v] : keys) {
        Put16(b, frame);
        PutFloat(b, v);
    }
    return b;
}

// A behaviour file: the "AnimationList" row naming the motions (id 0), then one row per
// motion with its columns (ids from 1).
inline Bytes BehaviorFile(const std::vector<std::string>& motions,
                          const std::vector<std::pair<std::string, std::vector<Bytes>>>& rows)
{
    // A motion's position in the list becomes the frame of its name key, so {"stand", "win"} puts
    // "stand" at 0 and "win" at 1. Reordering the list renumbers the motions.
    std::vector<std::pair<std::uint16_t, std::string>> names;
    for (std::size_t i = 0; i < motions.size(); ++i)
        names.push_back({std::uint16_t(i), motions[i]});
    std::vector<mtatest::Row> all;
    all.push_back({0, "AnimationList", 0, {mtatest::StringColumn("AnimationName", names)}});
    // Ids follow the order of rows, not the names: the first row gets 1, the second 2. Nothing
    // checks a row's name against motions, so the caller keeps the two lists in step.
    std::uint32_t id = 1;
    for (const auto& [name, columns] : rows)
        all.push_back({id++, name, 30, columns});
    return mtatest::BuildMta(all);
}

} // namespace motiontest
