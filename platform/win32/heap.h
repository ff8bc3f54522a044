#pragma once
// The process heap's policy for a program that runs frames.

namespace platform {

// Memory the program frees stays with the process for its next allocations, large blocks
// included, instead of going back to the kernel: a frame, a merge or a save that frees a few
// megabytes and takes them again then reuses the same pages. Given back at once, every new
// block was fresh pages, each a page fault and a page of zeroes from the kernel (writing a
// depot of 4,200 items faulted 2.8 times the pages of one of 2,100). The largest blocks
// (32 MiB and over) and a free heap top of more than 64 MiB still go back. An environment that
// sets glibc's heap tunables keeps its own. Call it first in main, before any thread starts.
void KeepFreedMemory();

} // namespace platform
