#include "platform/win32/heap.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace platform {

void KeepFreedMemory()
{
    // An environment that sets the heap's own tunables keeps them (a test run, a debugging
    // session).
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); tunables && std::strstr(tunables, "glibc.malloc."))
        return;
    // Fixed thresholds: glibc's own start at 128 KiB and rise only once a large block has been
    // given back, so the first frames of every new size fault fresh pages.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

} // namespace platform
