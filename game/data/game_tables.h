#pragma once
// Loaders of the game data tables, called once at start-up in the order LoadGameTables fixes.
//
// Stand-in: the hero, job, enemy, breakable and quest loaders open and check their files only
// until their tables' record readers land (issue 33).
namespace thv {

void LoadHeroTable();
void LoadJobTable();
void LoadEnmTable();
void LoadBrkTable();
void LoadQuestTable();

} // namespace thv
