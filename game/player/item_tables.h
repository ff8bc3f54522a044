#pragma once
// Stand-in: the treasure table's reader (issue 76) replaces this open-and-check loader of "a.tbl".
namespace thv {

void LoadATable();

} // namespace thv
