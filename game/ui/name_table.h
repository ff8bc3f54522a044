#pragma once
// The speaker names of the message window; checked only until its records are read.
namespace thv {

void LoadNameTable();

} // namespace thv
