#pragma once
// Stand-in: each loader here is replaced by its table's real record reader as the table issues land.
// Loaders of the game data tables, called once at start-up in the order LoadGameTables fixes.
// Until the tables' record layouts are read they open and check their files only.
namespace thv {

void LoadRegionTable();
void LoadTrsTable();
void LoadRTable();
void LoadMpmlTable();
void LoadHeroTable();
void LoadEqmdTable();
void LoadJobTable();
void LoadPsTable();
void LoadJsTable();
void LoadEnmTable();
void LoadShiftTable();
void LoadBrkTable();
void LoadFcemTable();
void LoadWptTable();
void LoadQuestTable();

} // namespace thv
