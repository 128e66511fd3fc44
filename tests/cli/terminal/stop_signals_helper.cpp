// A command-line program told to stop: it holds the stop signals with a quit
// deadline of one second and says "ready"; once told, it either ends ("stops")
// or hangs, deaf to any further word ("hangs"), as a run stuck on a dead share.
#include "cli/terminal/StopSignals.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char* argv[])
{
    const bool hangs = argc > 1 && std::strcmp(argv[1], "hangs") == 0;
    const mirtavel::cli::StopSignals stopSignals(std::chrono::seconds(1));
    std::puts("ready");
    std::fflush(stdout);
    while (stopSignals.wait(60)) {
    }
    while (hangs)
        ::pause();
    return 0;
}
