/*
 * Loads the rpt table by passing its file name to the placeholder loader.
 */
#include "game/script/script_tables.h"

#include "game/data/placeholder_table.h"

namespace thv {

void LoadRptTable() { LoadPlaceholderTable("rpt.tbl"); }

} // namespace thv
