/*
 * Passes the file names of five data tables to one shared helper and keeps no records of its own.
 */
#include "game/data/game_tables.h"

#include "game/data/placeholder_table.h"

namespace thv {

void LoadHeroTable() { LoadPlaceholderTable("hero.tbl"); }
void LoadJobTable() { LoadPlaceholderTable("job.tbl"); }
void LoadEnmTable() { LoadPlaceholderTable("enm.tbl"); }
void LoadBrkTable() { LoadPlaceholderTable("brk.tbl"); }
void LoadQuestTable() { LoadPlaceholderTable("quest.tbl"); }

} // namespace thv
