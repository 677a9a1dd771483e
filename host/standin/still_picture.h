// Still pictures read from their files as a picture viewer shows them: upright, in 8-bit BGR.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace standin {

// Reads the picture file at `path` into `bgr` (8-bit BGR): a JPEG turned upright by its EXIF
// orientation, float values taken as 0 to 1, transparent pixels laid over black. False, with
// `bgr` empty, when its header gives a size the clip store refuses (pictureSizeRefusal) or
// the image library cannot read it as a picture; no exception of the library comes out.
bool readStillPicture(const std::string &path, cv::Mat &bgr);

} // namespace standin
