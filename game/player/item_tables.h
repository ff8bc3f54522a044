#pragma once
// Stand-in: the item tables' record readers replace these open-and-check loaders.
// Loaders of the item tables, called once at start-up. Until the item records are read they
// open and check their files only.
namespace thv {

void LoadNTable();
void LoadITable();
void LoadTTable();
void LoadEquipTable();
void LoadSTable();
void LoadMTable();
void LoadATable();

} // namespace thv
