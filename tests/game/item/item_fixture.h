/*
 * Turns plain C++ values into table source text and loads it through the game's own loaders. The
 * row structs carry usable defaults and write themselves as one tab-separated line; the helpers of
 * ItemTablesTest put a layout in front of such lines, build the file and load it at once. A layout
 * and the code that writes its rows must be changed together, because the columns are matched by
 * position alone.
 */
#pragma once
// Item tests: the item tables and the region table built from tbltool sources in the test's
// installation, and the layouts of their records.
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/io/xml_writer.h"
#include "game/app/game_data.h"
#include "game/data/enemy_spawn.h"
#include "game/data/enemy_tables.h"
#include "game/data/region_tables.h"
#include "game/item/item_tables.h"
#include "game/resource/media.h"
#include "tests/game/data/tables_fixture.h"

namespace itemtest {

// Eight columns counting the key; NormalRow writes them in this order.
inline const std::string kNormalLayout = "key u32\nrecord u32 str32 u8 chunk str32 str32 str32\nsort\ndata\n";
inline const std::string kImportantLayout = "key u32\nrecord u32 chunk str32 str32 str32\nsort\ndata\n";
inline const std::string kRegionLayout = "key u32\nrecord u8 u8 u8 u8 u8 f32 f32 str32 str32\nsort\ndata\n";

// The strings passed in start with a blank, so the repeated types stay separate words. An n of 0
// gives an empty string.
inline std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Sort key, name, version, hero mask, levels (required, base, maximum), capacity (min, max,
// limit), tune list, skill list, 19 ranges, two texts, 30 job bytes.
inline std::string EquipLayout()
{
    // That makes 1 + 10 + 6 + 11 + 38 + 2 + 30 = 98 columns, which EquipRow::Row has to fill
    // exactly.
    return "key u32\nrecord u32 str32 u8 u8 u8 u8 u8 i16 i16 i16\nrecord" + Repeat(" u32", 6) + "\nrecord u32" +
           Repeat(" u32 f32", 5) + "\nrecord" + Repeat(" i16", 38) + "\nrecord str32 str32\nrecord" +
           Repeat(" u8", 30) + "\nsort\ndata\n";
}

// A written element as text.
inline std::string XmlText(const bren::XmlNodeRef& node)
{
    std::ostringstream out;
    node->Write(out, "");
    return out.str();
}

// A tab is written only once the line has text, so the first field must not be empty; here it is
// the key. Later fields may be: "7", "", "x" keeps both tabs.
inline std::string Join(const std::vector<std::string>& fields)
{
    std::string line;
    for (const std::string& f : fields)
        line += (line.empty() ? "" : "\t") + f;
    return line + "\n";
}

struct EquipRow {
    std::uint32_t id = 3001;
    std::string name = "Bronze Sword";
    std::int16_t capMin = 10, capMax = 10;
    // Must stay 38 long: Row writes whatever is there, and a shorter list would shift the texts
    // and job bytes to the left.
    std::vector<std::int16_t> ranges = std::vector<std::int16_t>(38, 5); // all fixed at 5
    // Job numbers from 0 to 29; others match no column.
    std::vector<int> jobs = {0, 2};

    std::string Row() const
    {
        std::vector<std::string> f = {std::to_string(id), "7", name, "2", "1", "3", "4", "20",
                                      std::to_string(capMin), std::to_string(capMax), "30"};
        // 1011 is also the default id of TuneRow, so default rows of the two tables refer to each
        // other.
        for (const char* t : {"0", "1011", "0", "0xFFFFFFFF", "0", "0"})
            f.push_back(t);
        f.push_back("0");
        // Five pairs of skill id and number: 6001 with 0.5, then 6002 to 6005 with 0. The default
        // SkillRow id, 6000, is not among them.
        for (int i = 0; i < 5; ++i) {
            f.push_back(std::to_string(6001 + i));
            f.push_back(i == 0 ? "0.5" : "0");
        }
        for (std::int16_t r : ranges)
            f.push_back(std::to_string(r));
        f.push_back("second");
        f.push_back("third");
        // Turns the job list into one column per job: {0, 2} gives 1, 0, 1 and then 27 zeros.
        // Order and duplicates in the list make no difference.
        for (int j = 0; j < 30; ++j) {
            bool on = false;
            for (int allowed : jobs)
                on = on || allowed == j;
            f.push_back(on ? "1" : "0");
        }
        return Join(f);
    }
};

// Sort key, name, version, second byte, price level, quality low and high, 19 ranges, three texts.
inline std::string TuneLayout()
{
    // Together 1 + 7 + 38 + 3 = 49 columns.
    return "key u32\nrecord u32 str32 u8 u8 u8 u8 u8\nrecord" + Repeat(" i16", 38) +
           "\nrecord str32 str32 str32\nsort\ndata\n";
}

struct TuneRow {
    std::uint32_t id = 1011;
    std::string name = "Iron Tune";
    int version = 1;
    int priceLevel = 4, qualityLow = 1, qualityHigh = 5;
    std::vector<std::int16_t> ranges = std::vector<std::int16_t>(38, 0);

    // Sets one low and high pair and returns the row, so calls can be chained. Range(3, -2, 5)
    // writes places 6 and 7. The index is not checked and must be 0 to 18.
    TuneRow& Range(int i, std::int16_t low, std::int16_t high)
    {
        ranges[static_cast<std::size_t>(2 * i)] = low;
        ranges[static_cast<std::size_t>(2 * i + 1)] = high;
        return *this;
    }
    std::string Row() const
    {
        std::vector<std::string> f = {std::to_string(id), "1", name, std::to_string(version), "0", std::to_string(priceLevel),
                                      std::to_string(qualityLow), std::to_string(qualityHigh)};
        for (std::int16_t r : ranges)
            f.push_back(std::to_string(r));
        for (const char* t : {"tune", "t_iron.tml", "text"})
            f.push_back(t);
        return Join(f);
    }
};

// The fields s.tbl and m.tbl share; s.tbl adds nine weapon bytes.
inline const std::string kSkillBaseLayout =
    "key u32\nrecord u32 str32 u8 u8 u8 u16 f32 f32 str32 str32 u16 u16 str32 str32 u8\n";

struct SkillRow {
    std::uint32_t id = 6000;
    std::string name = "Cross Slash";
    int tier = 1, priceByte = 20, cost = 0;
    // Range and angle are kept as text, so the decimals reach the table just as typed.
    std::string range = "2.5", angle = "90", kind = "attack", action = "swdA_ws0";
    int durabilityLow = 20, durabilityHigh = 40;
    std::string icon = "wss_cross.tml";
    int element = 0;
    // Needs exactly nine entries, one for each u8 that Skills adds to the layout.
    std::vector<int> weapons = {0, 1, 1, 0, 0, 0, 0, 0, 0};

    // Gives 16 columns for m.tbl, or 25 with the weapon bytes for s.tbl; the flag must agree with
    // the layout in use.
    std::string Row(bool skill) const
    {
        std::vector<std::string> f = {std::to_string(id), "1", name, "1", std::to_string(tier),
                                      std::to_string(priceByte), std::to_string(cost), range, angle, kind, action,
                                      std::to_string(durabilityLow), std::to_string(durabilityHigh), icon,
                                      name + " description", std::to_string(element)};
        if (skill)
            for (int w : weapons)
                f.push_back(std::to_string(w));
        return Join(f);
    }
};

class ItemTablesTest : public tablestest::TablesTest {
protected:
    // Region records: id -> type byte.
    void Regions(const std::vector<std::pair<std::uint32_t, int>>& types)
    {
        std::string rows;
        // The last field is empty, so these regions link to no others.
        for (const auto& [id, type] : types)
            rows += Join({std::to_string(id), std::to_string(type), "80", "0", "0", "0", "0", "1", "wp.viml", ""});
        Build("region.tbl", kRegionLayout + rows);
        thv::LoadRegionTable();
    }
    void Equipment(const std::vector<EquipRow>& rows)
    {
        std::string text;
        for (const EquipRow& r : rows)
            text += r.Row();
        Build("equip.tbl", EquipLayout() + text);
        thv::LoadEquipTable();
    }
    // Normal rows: id, name, price level, condition, action, description.
    void Normal(const std::string& rows)
    {
        Build("n.tbl", kNormalLayout + rows);
        thv::LoadNormalItemTable();
    }
    void Important(const std::string& rows)
    {
        Build("i.tbl", kImportantLayout + rows);
        thv::LoadImportantItemTable();
    }
    void Tunes(const std::vector<TuneRow>& rows)
    {
        std::string text;
        for (const TuneRow& r : rows)
            text += r.Row();
        Build("t.tbl", TuneLayout() + text);
        thv::LoadTuneTable();
    }
    void Skills(const std::vector<SkillRow>& rows)
    {
        std::string text;
        for (const SkillRow& r : rows)
            text += r.Row(true);
        // The base layout stops before "sort" and "data" so that the weapon bytes can still be
        // added here.
        Build("s.tbl", kSkillBaseLayout + "record" + Repeat(" u8", 9) + "\nsort\ndata\n" + text);
        thv::LoadSkillTable();
    }
    // Magic definitions are files in tables/ ("ms<key>.acml" for an empty action).
    void Magic(const std::vector<SkillRow>& rows)
    {
        // SkillRow starts with the action swdA_ws0, so a row must clear it to get the file named
        // after its key.
        std::string text;
        for (const SkillRow& r : rows)
            text += r.Row(false);
        Build("m.tbl", kSkillBaseLayout + "sort\ndata\n" + text);
        thv::LoadMagicTable();
    }
    // Enemy rows: id, name, hp and base IP; the other stats small, no drops.
    void Enemies(const std::vector<std::tuple<std::uint32_t, std::string, int, int>>& rows)
    {
        // 16 columns with the key, then 14 stats and six groups of three, 48 in all. The first two
        // stats are hp and base IP; being i16, neither may exceed 32767.
        std::string text = "key u32\nrecord u32 char20 u8 u8 u8 str32 str32 f32 u32 u32 u32 u8 u8 u32 u32\nrecord" +
                           Repeat(" i16", 14) + "\nrecord" + Repeat(" i32 f32 u32", 6) + "\nsort\ndata\n";
        for (const auto& [id, name, hp, ip] : rows) {
            std::vector<std::string> f = {std::to_string(id), std::to_string(id + 100), name, "3", "0", "1",
                                          "slime00.viml", "", "0.5", "0", "0", "0", "0", "0", "0", "0",
                                          std::to_string(hp), std::to_string(ip)};
            // Each remaining stat holds its own position, 2 to 13, so a value read from the wrong
            // column is easy to spot.
            for (int i = 2; i < 14; ++i)
                f.push_back(std::to_string(i));
            for (int i = 0; i < 6; ++i)
                for (const char* d : {"0", "0", "0"})
                    f.push_back(d);
            text += Join(f);
        }
        Build("enm.tbl", text);
        thv::LoadEnemyTable();
        thv::ReleaseMobAiDefinitions();
    }
    void Strings(const std::string& rows)
    {
        // This table is keyed by text, not by number. The rows come as finished lines, a key and
        // its text parted by a tab.
        Build("string.tbl", "key str8\nrecord str32\nsort\ndata\n" + rows);
        thv::LoadTableResource("string.tbl", thv::GetStringTable());
    }
};

inline std::string NormalRow(std::uint32_t id, const std::string& name, int priceLevel, const std::string& action = "",
                             const std::string& condition = "")
{
    // The id also serves as the sort key. The condition is the last parameter but goes before the
    // action in the line, as kNormalLayout has its chunk there; the seventh column stays empty.
    return Join({std::to_string(id), std::to_string(id), name, std::to_string(priceLevel), condition, action, "",
                 name + " description"});
}

} // namespace itemtest
