#include "game/player/item_tables.h"

#include "game/data/placeholder_table.h"

namespace thv {

void LoadNTable() { LoadPlaceholderTable("n.tbl"); }
void LoadITable() { LoadPlaceholderTable("i.tbl"); }
void LoadTTable() { LoadPlaceholderTable("t.tbl"); }
void LoadEquipTable() { LoadPlaceholderTable("equip.tbl"); }
void LoadSTable() { LoadPlaceholderTable("s.tbl"); }
void LoadMTable() { LoadPlaceholderTable("m.tbl"); }
void LoadATable() { LoadPlaceholderTable("a.tbl"); }

} // namespace thv
