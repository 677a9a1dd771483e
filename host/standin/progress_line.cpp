/*
 * Keeps a progress bar on one stderr line and records in the world's shared flag that the line is
 * still open, so whatever ends it knows a newline is owed.
 */
#include "progress_line.h"

#include "world.h"

#include <cstdio>

namespace standin {

void showProgress(const char *title, int32_t value, uint32_t maximum)
{
    constexpr int kBarWidth = 40;
    int filled = 0;
    // Multiplied in 64 bits, as a large value times 40 overflows int32_t; 50 of 200 fills 10.
    if (maximum > 0 && value > 0)
        filled = static_cast<int>(static_cast<int64_t>(value) * kBarWidth / maximum);
    if (filled > kBarWidth)
        filled = kBarWidth;
    std::fprintf(stderr, "\r%s [%.*s%*s] %d/%u", title, filled,
                 "########################################", kBarWidth - filled, "", value,
                 maximum);
    std::fflush(stderr);
    world().progressLineOpen = true;
}

void endProgress()
{
    if (world().progressLineOpen.exchange(false))
        std::fputc('\n', stderr);
}

void sayOnStderr(const std::string &line)
{
    endProgress();
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace standin
