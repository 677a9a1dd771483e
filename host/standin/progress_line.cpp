#include "progress_line.h"

#include <cstdio>

namespace standin {

void showProgress(const char *title, int32_t value, uint32_t maximum)
{
    constexpr int kBarWidth = 40;
    int filled = 0;
    if (maximum > 0 && value > 0)
        filled = static_cast<int>(static_cast<int64_t>(value) * kBarWidth / maximum);
    if (filled > kBarWidth)
        filled = kBarWidth;
    std::fprintf(stderr, "\r%s [%.*s%*s] %d/%u", title, filled,
                 "########################################", kBarWidth - filled, "", value,
                 maximum);
    std::fflush(stderr);
}

void endProgress()
{
    std::fprintf(stderr, "\n");
}

} // namespace standin
