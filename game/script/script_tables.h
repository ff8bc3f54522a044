#pragma once
// The table of the script libraries loaded at start-up; checked only until its records are read.
namespace thv {

void LoadRptTable();

} // namespace thv
