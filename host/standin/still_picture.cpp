#include "still_picture.h"

#include "picture_fit.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace standin {

namespace {

// A JPEG begins with a start-of-image marker and the next marker's first byte.
bool startsAsJpeg(const std::string &path)
{
    const std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    unsigned char head[3] = {};
    return file && std::fread(head, 1, sizeof head, file.get()) == sizeof head &&
           head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

} // namespace

bool readStillPicture(const std::string &path, cv::Mat &bgr)
{
    bgr.release();
    if (!cv::haveImageReader(path))
        return false;
    // The image library turns a picture upright by its EXIF orientation only when it may
    // convert it; a JPEG holds 8-bit colour or grey and no alpha, so it loses nothing by
    // that. Other pictures are read as they are, alpha and depth kept.
    bgr = cv::imread(path, startsAsJpeg(path) ? cv::IMREAD_ANYCOLOR : cv::IMREAD_UNCHANGED);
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
