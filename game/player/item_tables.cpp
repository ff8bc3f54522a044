/*
 * Hands "a.tbl" to the placeholder loader and keeps no data.
 */
#include "game/player/item_tables.h"

#include "game/data/placeholder_table.h"

namespace thv {

void LoadATable() { LoadPlaceholderTable("a.tbl"); }

} // namespace thv
