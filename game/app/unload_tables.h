#pragma once
// Emptying what the game tables hold, apart from their loading: few files need it.

namespace thv {

// Empties every table LoadGameTables fills and what was filed or cached from them, as before the
// first load: the tables belong to the installation they were read from, and a test or a later
// start on another installation must not read the last one's records.
void UnloadGameTables();
// Empties the map table, its coordinate index and the per-name cache.
void UnloadMapTable();

} // namespace thv
