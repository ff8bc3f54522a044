/*
 * Passes the name table's file name to the shared placeholder loader.
 */
#include "game/ui/name_table.h"

#include "game/data/placeholder_table.h"

namespace thv {

void LoadNameTable() { LoadPlaceholderTable("name.tbl"); }

} // namespace thv
