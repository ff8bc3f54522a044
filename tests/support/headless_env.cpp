// Every test program runs headless unless the caller chose otherwise: offscreen video, dummy
// audio, UTC local time. Set before main, so it holds however the program is started.
#include <cstdlib>
#include <ctime>

namespace {

struct HeadlessEnvironment {
    HeadlessEnvironment()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("TZ", "UTC", 0);
        tzset();
    }
};

const HeadlessEnvironment headlessEnvironment;

} // namespace
