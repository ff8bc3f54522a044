#include <cstdio>
#include <cstdlib>
#include <cstring>

// Placeholder entry point until the application shell lands.
int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("Thornvast - Version 1.05");
            return 0;
        }
    }
    std::puts("Thornvast - Version 1.05");
    return 0;
}
