// Hand-made version-1 tracking data files for the tests of the render pass and the driver.
#pragma once

#include "binary_file.h"
#include "track_lists.h"
#include "veltin5_instance.h"

#include <filesystem>
#include <fstream>
#include <vector>

using namespace veltin5;

// Turns plain member values into the bytes of a tracking data file, so that a test can alter a
// single value and write the result out. bytes() lays the members down in one fixed order, and
// writeTo() puts those bytes on disk. handMadePaths() holds the paths that belong to the default
// tracks, so a change to those tracks or to the smoothing level needs new numbers there as well.
struct HandMadeFile {
    uint32_t version = 1;
    uint32_t modified = 0;
    uint32_t rangeStart = 0;
    uint32_t rangeLength = 10;
    TrackingArea areas[kAreaCount] = {{100, 50, 20, 10}, {300, 50, 30, 30}, {100, 400, 40, 40},
                                      {500, 400, 50, 50}};
    uint32_t smoothing = 1;
    // The defaults cover a track of several entries, one of a single entry with a negative
    // fraction, and two empty ones.
    std::vector<TrackEntry> tracks[kAreaCount] = {
        {{100, 50, 20, 10}, {100, 50, 20, 10}, {109, 59, 20, 10}},
        {{10.0, -7.5, 5.0, 2.0}},
        {},
        {}};
    uint32_t insertClipId = 77;
    Corner corners[kAreaCount] = {{110, 55}, {315, 65}, {120, 420}, {525, 425}};
    int32_t sliderValues[2] = {12, -3};

    std::vector<uint8_t> bytes() const
    {
        BinaryWriter w;
        writeU32(w, version);
        writeU32(w, modified);
        writeU32(w, rangeStart);
        writeU32(w, rangeLength);
        for (const TrackingArea &a : areas) {
            writeS16(w, a.x);
            writeS16(w, a.y);
            writeS16(w, a.width);
            writeS16(w, a.height);
        }
        writeU32(w, smoothing);
        for (const std::vector<TrackEntry> &track : tracks) {
            // The count leads the entries, so an empty track is stored as a lone zero.
            writeU32(w, static_cast<uint32_t>(track.size()));
            for (const TrackEntry &e : track) {
                writeF64(w, e.x);
                writeF64(w, e.y);
                writeF64(w, e.width);
                writeF64(w, e.height);
            }
        }
        writeU32(w, insertClipId);
        for (const Corner &c : corners) {
            writeS16(w, c.x);
            writeS16(w, c.y);
        }
        writeS32(w, sliderValues[0]);
        writeS32(w, sliderValues[1]);
        return w.bytes;
    }

    void writeTo(const std::filesystem::path &path) const
    {
        // An output stream creates the file but not its folders.
        std::filesystem::create_directories(path.parent_path());
        std::vector<uint8_t> data = bytes();
        // The stream is a temporary, closed at the end of this statement, so a test can read the
        // file as soon as writeTo returns.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(data.data()),
                   static_cast<std::streamsize>(data.size()));
    }
};

// The paths the file's tracks give at its smoothing level 1: centres truncated, then a
// moving average of three with the ends repeated.
inline const std::vector<std::vector<PathEntry>> &handMadePaths()
{
    static const std::vector<std::vector<PathEntry>> paths = {
        {{110, 55}, {113, 58}, {116, 61}}, // centres 110,110,119 and 55,55,64
        {{12, -6}},                        // -7.5 + 1.0 = -6.5 truncates to -6
        {},
        {}};
    return paths;
}
