// The video types the driver writes and what the video library takes of each: frame sizes and
// frame rates, found by writing and reading back videos with the library, kept here in one
// place, and the names it is handed.
#pragma once

#include <string>

namespace kvdriver {

struct VideoType {
    const char *name;            // "Motion JPEG"
    const char *extensions;      // ".avi and .mkv", as said to a user
    int fourcc;
    int leastWidth, mostWidth;   // even widths and heights only: the writer encodes 4:2:0
    int leastHeight, mostHeight; // and drops an odd column or line without a word
    double mostRate;             // frames per second
    double bitsPerPixel;         // the library's bit rate per pixel and frame
};

// The type a video of this name is written as, by its extension in any case; null for a name
// that is no video the driver writes.
const VideoType *videoTypeOf(const std::string &name);

// What the driver writes, said for a name it cannot write: its video types and a folder of
// PNGs.
std::string outputKinds();

// Why `type` cannot take frames of `width` x `height` ("Motion JPEG keeps only an even
// width: 853 x 480") and what takes them instead; empty when it takes them.
std::string sizeRefusal(const VideoType &type, int width, int height);

// The least rate `type` writes as asked for frames of `width` x `height` (its most is
// mostRate), and the rate nearest to `rate` that it writes so.
double leastRate(const VideoType &type, int width, int height);
double writableRate(const VideoType &type, int width, int height, double rate);

// `path` as the video library takes it as a file: it reads "NAME:" at the start of a name as
// a protocol ("pipe:0.avi" would be its standard input).
std::string libraryFileName(const std::string &path);

} // namespace kvdriver
