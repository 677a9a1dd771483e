// The files of a folder of PNGs a render writes: frame N is frame_NNNNN.png, numbered by frame
// with five digits at least.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kvdriver {

// The name of frame `number` in `folder`.
std::filesystem::path frameFile(const std::filesystem::path &folder, int64_t number);

// The frames of `first`..`last` that have something at their name in `folder`, in order,
// found by reading the folder's entries once: what a check of the range costs is what the
// folder holds, not what the range spans. `namesRead` counts the entries looked at. A folder
// that is not there holds none; false with `why`, the system's reason, when it cannot be read.
bool framesInFolder(const std::filesystem::path &folder, int64_t first, int64_t last,
                    std::vector<int64_t> &numbers, int64_t &namesRead, std::string &why);

} // namespace kvdriver
