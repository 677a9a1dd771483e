// Files as bytes for the tests of the data files: whole-file reads and writes, and
// little-endian field builders for expected file images.
#pragma once

#include "track_lists.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uint8_t>;

inline Bytes readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the file's folder first when it is missing.
inline void writeFile(const std::filesystem::path &path, const Bytes &bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline void put(Bytes &out, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

inline void putF64(Bytes &out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    put(out, bits, 8);
}

// A track as the data files store it: the entry count, then x, y, width, height of each.
inline void putEntries(Bytes &out, const std::vector<TrackEntry> &entries)
{
    put(out, entries.size(), 4);
    for (const TrackEntry &e : entries)
        for (double v : {e.x, e.y, e.width, e.height})
            putF64(out, v);
}

} // namespace kvtest
