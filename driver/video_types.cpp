#include "video_types.h"

#include <whole_file.h>

#include <algorithm>

namespace kvdriver {

namespace {

constexpr int fourcc(char a, char b, char c, char d)
{
    return a | b << 8 | c << 16 | d << 24;
}

// Found by writing videos of each size and rate and reading them back (OpenCV 4.6 on FFmpeg
// 5.1, under a checking allocator): the Motion JPEG writer corrupts the heap for frames 2 to
// 7 pixels wide, the MPEG-4 writer for frames 2 wide and refuses 8192 and more; an odd side
// loses its last column or line. Above 1000 frames per second Motion JPEG writes another
// rate than asked (600 in an AVI, 1000 in Matroska); MPEG-4 opens nothing beyond 65535.
// Both encoders abort when the bit rate the library gives them (bitsPerPixel x the pixels of
// a frame x the rate) rounds to 0.
const VideoType kTypes[] = {
    {"Motion JPEG", ".avi and .mkv", fourcc('M', 'J', 'P', 'G'), 8, 32766, 2, 32766, 1000, 3},
    {"MPEG-4", ".mp4, .m4v and .mov", fourcc('m', 'p', '4', 'v'), 4, 8190, 2, 8190, 65535, 1},
};

struct Extension {
    const char *extension;
    const VideoType *type;
};

const Extension kExtensions[] = {
    {".avi", &kTypes[0]}, {".mkv", &kTypes[0]}, {".mp4", &kTypes[1]},
    {".m4v", &kTypes[1]}, {".mov", &kTypes[1]},
};

// The library writes a rate to a thousandth of a frame per second: from 0.1 on that is
// within 1%.
constexpr double kLeastRate = 0.1;

// Why `type` cannot take a `side` of `pixels`; empty when it takes it.
std::string sideRefusal(const VideoType &type, const char *side, int pixels, int least, int most)
{
    if (pixels < least || pixels > most)
        return std::string(type.name) + " takes " + side + "s of " + std::to_string(least) +
               " to " + std::to_string(most) + " pixels";
    if (pixels % 2 != 0)
        return std::string(type.name) + " keeps only an even " + side + " (" +
               std::to_string(pixels - 1) + " or " + std::to_string(pixels + 1) + ")";
    return "";
}

std::string typeRefusal(const VideoType &type, int width, int height)
{
    const std::string wide = sideRefusal(type, "width", width, type.leastWidth, type.mostWidth);
    return !wide.empty() ? wide
                         : sideRefusal(type, "height", height, type.leastHeight, type.mostHeight);
}

} // namespace

const VideoType *videoTypeOf(const std::string &name)
{
    const std::string extension = standin::lowerExtension(name);
    for (const Extension &known : kExtensions)
        if (extension == known.extension)
            return known.type;
    return nullptr;
}

std::string outputKinds()
{
    std::string kinds = "the driver writes ";
    for (const VideoType &type : kTypes)
        kinds += std::string(type.extensions) + " (" + type.name + "), ";
    return kinds + "or a folder of PNGs (a name ending in / or without an extension)";
}

std::string sizeRefusal(const VideoType &type, int width, int height)
{
    std::string why = typeRefusal(type, width, height);
    if (why.empty())
        return why;
    why += ": " + std::to_string(width) + " x " + std::to_string(height) + "; ";
    for (const VideoType &other : kTypes)
        if (&other != &type && typeRefusal(other, width, height).empty())
            why += std::string(other.name) + " (" + other.extensions + ") takes it; ";
    return why + "PNG frames (a folder) take every size";
}

double leastRate(const VideoType &type, int width, int height)
{
    return std::max(kLeastRate, 1.0 / (type.bitsPerPixel * double(width) * double(height)));
}

double writableRate(const VideoType &type, int width, int height, double rate)
{
    const double least = leastRate(type, width, height);
    // Also a rate that is no number becomes one the writer takes.
    if (!(rate >= least))
        return least;
    return std::min(rate, type.mostRate);
}

std::string libraryFileName(const std::string &path)
{
    return !path.empty() && path.front() == '/' ? path : "./" + path;
}

} // namespace kvdriver
