#include "still_picture.h"

#include "picture_fit.h"
#include "picture_header.h"

#include <opencv2/imgcodecs.hpp>

#include <string>

namespace standin {

bool readStillPicture(const std::string &path, cv::Mat &bgr)
{
    bgr.release();
    if (!cv::haveImageReader(path))
        return false;
    // What the header declares is checked before the image library sees it: it stops with an
    // exception on a side of 0 or less, and holds pictures only to its own limit, far above
    // the clip store's.
    const PictureHeader header = readPictureHeader(path);
    if (!pictureSizeRefusal(header.width, header.height).empty())
        return false;
    // The image library turns a picture upright by its EXIF orientation only when it may
    // convert it; a JPEG holds 8-bit colour or grey and no alpha, so it loses nothing by
    // that. Other pictures are read as they are, alpha and depth kept.
    const bool jpeg = header.format == PictureFormat::Jpeg;
    try {
        bgr = cv::imread(path, jpeg ? cv::IMREAD_ANYCOLOR : cv::IMREAD_UNCHANGED);
        if (!bgr.empty())
            toBgr8(bgr);
    } catch (const cv::Exception &failure) {
        // Memory that cannot be had stops the run as anywhere else.
        if (failure.code == cv::Error::StsNoMem)
            throw;
        // The library's own refusal of a size, from a header no reader above knows (DICOM's):
        // no picture.
        bgr.release();
        return false;
    }
    // Pixels of another layout would be read past their rows.
    if (bgr.type() != CV_8UC3) {
        bgr.release();
        return false;
    }
    return true;
}

} // namespace standin
