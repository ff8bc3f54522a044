#pragma once
// The practice combo log and the combo loadout. In practice mode a function key arms the log,
// the first attack input starts it, and every frame's buttons are written down until the player
// stops pressing buttons, the log is full or the key comes again; meanwhile the player's combat
// code notes which parts of the hero's loadout the combo used, so the record it makes keeps only
// those. Playing a registered combo swaps the hero's loadout for the record's one and gives it
// back afterwards.
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <vector>

#include "framework/core/ref_object.h"
#include "game/item/item.h"

namespace thv {

class CComboRecord;
class CHero;
class CPlayerChar;

class CComboLog {
public:
    enum class State { Ready, Armed, Logging, Finished };

    static constexpr std::size_t kMaxLog = 3600;
    static constexpr std::int32_t kIdleFrames = 60;

    // The clock of the records' creation time (C time); tests swap it.
    static std::function<std::uint32_t()>& Clock();

    explicit CComboLog(CPlayerChar* owner);

    CPlayerChar* GetOwner() const { return owner_; }
    // Everything back to its start: counts, flags, log and noted ids cleared, state Ready.
    void Reset();
    // Once a frame from the player's step while the hero holds a weapon and a ring.
    void Update();
    bool IsLogging() const { return state_ == State::Logging; }
    bool IsFinished() const { return state_ == State::Finished; }
    State GetState() const { return state_; }

    // What the combo used; told by the player's combat code only while logging.
    void SetAUsed() { aUsed_ = true; }
    void SetBUsed() { bUsed_ = true; }
    // level - 1 of a charged A skill, B skill or A+B technique.
    void SetALevelUsed(std::int32_t index) { Mark(aLevels_, index); }
    void SetBLevelUsed(std::int32_t index) { Mark(bLevels_, index); }
    void SetABLevelUsed(std::int32_t index) { Mark(abLevels_, index); }
    void NoteId(std::int32_t id) { noted_.insert(id); }

    // Appends the button code of the word (bits 0x10, 0x20, 0x40, 0x800 as bits 0 to 3) and
    // returns it.
    std::uint8_t LogInput(std::uint32_t buttons);
    const std::vector<std::uint8_t>& GetLog() const { return log_; }
    std::int32_t GetHotkey() const { return hotkey_; }
    std::int32_t GetMostHits() const { return mostHits_; }
    std::int32_t GetMostDamage() const { return mostDamage_; }

    // A registered-combo item of the hero's loadout less what the combo did not use, with the
    // log; empty when the hero holds no weapon or ring.
    ItemRef& MakeRecord(ItemRef& out);

private:
    static void Mark(std::array<bool, 5>& flags, std::int32_t index)
    {
        if (index >= 0 && index < 5)
            flags[static_cast<std::size_t>(index)] = true;
    }
    void ReadTarget();
    void Notice(const char* word);
    std::uint32_t CurrentButtons();

    CPlayerChar* owner_;
    std::int32_t hotkey_;
    bool keyDown_ = false;
    bool keyDownBefore_ = false;
    std::int32_t idleFrames_ = 0;
    std::int32_t mostHits_ = 0;
    std::int32_t mostDamage_ = 0;
    bool aUsed_ = false;
    bool bUsed_ = false;
    std::array<bool, 5> aLevels_{};
    std::array<bool, 5> bLevels_{};
    std::array<bool, 5> abLevels_{};
    std::set<std::int32_t> noted_;
    std::vector<std::uint8_t> log_;
    State state_ = State::Ready;
};

class CComboLoadout {
public:
    // Whether the record's weapon kind and element name items that exist: a record from a
    // download may name others. Checked before anything of the hero changes.
    static bool CanApply(const CHero& hero, const CComboRecord& record);

    // Saves the hero's loadout and applies the record's; call only after CanApply.
    CComboLoadout(CHero& hero, const CComboRecord& record);

    // Gives the hero the saved loadout back.
    void Restore(CHero& hero);
    // Counts a frame after the combo; true from the 61st on.
    bool CountFrame() { return ++frames_ > 60; }

private:
    std::uint8_t job_ = 0;
    ItemRef weapon_;
    ItemRef ring_;
    std::array<std::uint32_t, 5> techniques_{};
    std::vector<std::uint32_t> passives_;
    std::int32_t frames_ = 0;
};

} // namespace thv
