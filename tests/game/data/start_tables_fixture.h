#pragma once
// Start-up table tests: the tables fixture with a settings file, so the game state (players,
// switches) is built from it, and helpers for the record layouts' source lines.
#include <string>
#include <vector>

#include "game/app/game_state.h"
#include "tests/game/data/tables_fixture.h"

namespace tablestest {

// Fields joined by tabs.
inline std::string Row(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& f : fields)
        line += (line.empty() ? "" : "\t") + f;
    return line + "\n";
}
// 30 job bytes, the given jobs at their levels.
inline std::string Jobs(const std::vector<std::pair<int, int>>& granted)
{
    std::string text;
    for (int job = 0; job < 30; ++job) {
        int level = 0;
        for (const auto& [j, l] : granted)
            if (j == job)
                level = l;
        text += (job == 0 ? "" : "\t") + std::to_string(level);
    }
    return text;
}
inline std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
inline std::string JobLayout() { return "record" + Repeat(" u8", 30) + "\n"; }

class StartTablesTest : public TablesTest {
protected:
    void SetUp() override
    {
        TablesTest::SetUp();
        UseSettings("");
    }
    void TearDown() override
    {
        thv::CGameState::DiscardInstance();
        TablesTest::TearDown();
    }

    // A new game state from "[CurrentSetting]" with the lines.
    void UseSettings(const std::string& lines)
    {
        Write("setting.ini", "[CurrentSetting]\n" + lines);
        thv::CGameState::DiscardInstance();
    }

    // Makes a list with one player (in the mode) current and answers it.
    thv::CPlayer& UsePlayer(std::uint8_t mode)
    {
        bren::ref_object<thv::CPlayerList> list(new thv::CPlayerList());
        list->Append(bren::ref_object<thv::CPlayer>(new thv::CPlayer()));
        list->GetAt(0)->SetGameMode(mode);
        thv::CGameState::GetInstance().currentPlayers = list;
        return *list->GetAt(0);
    }
};

} // namespace tablestest
