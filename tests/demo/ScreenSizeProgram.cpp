// screen_size: prints the size this program takes the screen to be
// ("screen <width> x <height>"), for the test of the runner's display.
#include <windows.h>

#include <cstdio>

int main() {
    std::printf("screen %d x %d\n", ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
    return 0;
}
