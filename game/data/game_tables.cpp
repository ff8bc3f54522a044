#include "game/data/game_tables.h"

#include "game/data/placeholder_table.h"

namespace thv {

void LoadRegionTable() { LoadPlaceholderTable("region.tbl"); }
void LoadTrsTable() { LoadPlaceholderTable("trs.tbl"); }
void LoadRTable() { LoadPlaceholderTable("r.tbl"); }
void LoadMpmlTable() { LoadPlaceholderTable("mpml.tbl"); }
void LoadHeroTable() { LoadPlaceholderTable("hero.tbl"); }
void LoadEqmdTable() { LoadPlaceholderTable("eqmd.tbl"); }
void LoadJobTable() { LoadPlaceholderTable("job.tbl"); }
void LoadPsTable() { LoadPlaceholderTable("ps.tbl"); }
void LoadJsTable() { LoadPlaceholderTable("js.tbl"); }
void LoadEnmTable() { LoadPlaceholderTable("enm.tbl"); }
void LoadShiftTable() { LoadPlaceholderTable("shift.tbl"); }
void LoadBrkTable() { LoadPlaceholderTable("brk.tbl"); }
void LoadFcemTable() { LoadPlaceholderTable("fcem.tbl"); }
void LoadWptTable() { LoadPlaceholderTable("wpt.tbl"); }
void LoadQuestTable() { LoadPlaceholderTable("quest.tbl"); }

} // namespace thv
