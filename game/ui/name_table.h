#pragma once
// Stand-in: the message window's speaker-name records replace this open-and-check loader.
// The speaker names of the message window; checked only until its records are read.
namespace thv {

void LoadNameTable();

} // namespace thv
