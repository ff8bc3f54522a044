#pragma once
// Stand-in: the rpt table of the start-up tables replaces this open-and-check loader.
// The table of the script libraries loaded at start-up; checked only until its records are read.
namespace thv {

void LoadRptTable();

} // namespace thv
