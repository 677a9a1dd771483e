// What the video library's own command-line program shows of an AVI, as the truth the clip
// store's frames are checked against: it decodes every picture (its index read from its
// blocks) and gives each the time its decoder finds; frame N shows the last picture whose time,
// counted from the first picture's, is not after N chunks.
#pragma once

#include "program_runs.h"

#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace kvtest {

// The frames of `path` (pictures of width x height), up to its last picture's time; empty when
// the program fails.
inline std::vector<int> playerFrames(const std::string &path, int width, int height)
{
    const std::string log = path + ".decode.txt";
    int status = -1;
    const std::string raw = runProgram(
        "ffmpeg -nostdin -nostats -loglevel info -i 'file:" + path +
            "' -map 0:v:0 -vf showinfo -fps_mode passthrough -f rawvideo -pix_fmt gray - 2>'" +
            log + "'",
        status);
    const std::string said = fileText(log);
    std::filesystem::remove(log);
    const size_t size = size_t(width) * size_t(height);
    std::vector<int64_t> times;
    const std::regex shown(R"(n:\s*\d+\s+pts:\s*(-?\d+))");
    for (auto at = std::sregex_iterator(said.begin(), said.end(), shown);
         at != std::sregex_iterator(); ++at)
        times.push_back(std::stoll((*at)[1].str()));
    if (status != 0 || times.empty() || times.size() != raw.size() / size)
        return {};
    std::vector<int> frames;
    for (size_t k = 0; k < times.size(); ++k) {
        const auto *picture = reinterpret_cast<const uint8_t *>(raw.data()) + k * size;
        int index = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int luma = picture[size_t(height / 8) * size_t(width) +
                                     size_t(bit * (width / 8) + width / 16)];
            index = index << 1 | (luma >= 128 ? 1 : 0);
        }
        const int64_t frame = times[k] - times.front();
        if (frame < int64_t(frames.size()))
            return {}; // times that go back are no clip
        frames.resize(size_t(frame), frames.empty() ? index : frames.back());
        frames.push_back(index);
    }
    return frames;
}

} // namespace kvtest
