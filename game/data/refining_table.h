#pragma once
// The refining recipes "r.tbl": for a base item, what it refines into, the materials the recipe
// takes and a condition script that decides whether the player is offered it. Read once at
// start-up into g_refiningRecipes, grouped by base item in file order.
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "framework/script/script_chunk.h"
#include "game/data/record_table.h"

namespace thv {

class CPlayer;

struct CRefiningRecord {
    std::uint32_t baseItem = 0; // key
    std::uint32_t resultItem = 0;
    std::array<std::uint32_t, 5> materials{}; // 0 = no material
    bren::CScriptChunk condition; // empty = always offered

    bool Parse(bren::CStream& stream);
    bool IsAvailable(CPlayer* player);
};

class CRefiningTable : public CRecordTable<CRefiningRecord, &CRefiningRecord::baseItem> {};

// Base item -> its recipes in file order; filled once, read-only afterwards.
std::map<std::uint32_t, std::vector<CRefiningRecord>>& GetRefiningRecipes();

// Reads "r.tbl" whole ("NotFound:" thrown when missing, "Failed Load:" logged when refused).
void LoadRefiningTable();
// The recipes of the base item the player may use, in file order; pointers into
// g_refiningRecipes, valid for the life of the process.
std::vector<CRefiningRecord*> FindRefiningRecipes(CPlayer* player, std::uint32_t baseItem);

} // namespace thv
