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
    // The image library turns a picture upright by its EXIF orientation only when it may
    // convert it; a JPEG holds 8-bit colour or grey and no alpha, so it loses nothing by
    // that. Other pictures are read as they are, alpha and depth kept.
    const bool jpeg = readPictureHeader(path).format == PictureFormat::Jpeg;
    bgr = cv::imread(path, jpeg ? cv::IMREAD_ANYCOLOR : cv::IMREAD_UNCHANGED);
    if (bgr.empty())
        return false;
    toBgr8(bgr);
    // Pixels of another layout would be read past their rows.
    if (bgr.type() != CV_8UC3) {
        bgr.release();
        return false;
    }
    return true;
}

} // namespace standin
