// The largest picture the clip store takes, and the size a picture file declares in its
// header, read without decoding it: a picture too large, or whose header gives no size a
// picture can have, is refused before memory is spent on it.
#pragma once

#include <cstdint>
#include <string>

namespace standin {

// The largest project frame is 8192 x 8192; a larger picture is only ever shown scaled down,
// while decoding it costs its whole size (a 16-bit RGBA picture this large takes 512 MB).
// The clip store's stills and video pictures alike are held to it.
constexpr int64_t kMostPictureSide = 8192;
constexpr int64_t kMostPicturePixels = kMostPictureSide * kMostPictureSide;

// A side a header gives that no picture has: 0, less, or no number. The image library would
// stop on it with an exception rather than refuse the file.
constexpr int64_t kNoSide = -1;

enum class PictureFormat {
    Other, Png, Jpeg, Netpbm, Bmp, Tiff, SunRaster, Radiance, WebP, Jpeg2000, OpenExr
};

// Width and height are 0 where the header does not say them (a header cut short), kNoSide
// where it says something that is no side.
struct PictureHeader {
    PictureFormat format = PictureFormat::Other;
    int64_t width = 0;
    int64_t height = 0;
};

// The format and size the header of the file at `path` declares: PNG (IHDR), JPEG (its frame
// header), the Netpbm family with PAM and PFM (comments of any length), BMP, TIFF (its first
// picture), Sun raster, Radiance HDR, WebP (its canvas), JPEG 2000 (the codestream's, also
// inside a JP2 file) and OpenEXR (its data window): every kind the image library reads but
// DICOM. Other files are PictureFormat::Other; their size is the video library's to find.
PictureHeader readPictureHeader(const std::string &path);

// Why a picture of width x height is refused, or empty when the clip store takes it (also
// when its size is not known, 0); a side below 0 is one its header gives that is no side.
std::string pictureSizeRefusal(int64_t width, int64_t height);

} // namespace standin
