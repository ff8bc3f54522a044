#pragma once
// The mode select: the story, free play, missions, multiplayer or practice (with its two
// variants), or back to the title. The choice becomes the active player's game mode and names
// the next scene. While a mode select lives, the mode-select-open flag is set (the system menu
// then offers no way back to it).
#include <cstdint>
#include <string>
#include <vector>

#include "game/scenes/front_scene.h"
#include "game/ui/widgets/widgets.h"

namespace thv {

// Sets the mode-select-open flag for its lifetime.
class CModeSelectGuard {
public:
    CModeSelectGuard();
    ~CModeSelectGuard();
    CModeSelectGuard(const CModeSelectGuard&) = delete;
    CModeSelectGuard& operator=(const CModeSelectGuard&) = delete;

    // The flag: true while a mode select exists.
    static bool IsOpen();
};

struct ModeEntry {
    std::uint8_t mode = 0;
    bool shown = true;
    bool selectable = true;
};

class CModeSelectTask : public CFrontScene<CModeSelectTask> {
public:
    // "PlayerReload" drops every other player and reloads the active one from its save.
    explicit CModeSelectTask(const std::vector<std::string>& arguments);
    ~CModeSelectTask() override;

    DWORD UpdateModes();
    DWORD UpdatePractice();
    DWORD Finish();
    void UpdateHelp(bool practice);

    const CSpriteHolder& GetModeButtons() const { return modeButtons_; }
    const CSpriteHolder& GetPracticeButtons() const { return practiceButtons_; }
    const std::vector<ModeEntry>& GetModeEntries() const { return modeEntries_; }
    const CGuiTickerLabel& GetHelp() const { return help_; }
    std::uint8_t GetChosenMode() const { return chosenMode_; }

private:
    bren::ref_object<CModeSelectGuard> guard_;
    CGuiEmblem emblem_;
    CGuiTickerLabel help_;
    CSpriteHolder modeButtons_;
    std::vector<ModeEntry> modeEntries_;
    std::uint8_t chosenMode_ = 0;
    CSpriteHolder practiceButtons_;
};

} // namespace thv
