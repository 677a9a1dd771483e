// Pictures fitted into the project's frame: the still pictures and the decoded pictures of
// video clips alike, converted to 8-bit BGR, placed and converted to YUVA with key 255.
#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// A picture as 8-bit BGR, converted in place when it is not: grey, grey and alpha, colour or
// colour and alpha; 16-bit values are taken as 0 to 65535 and float ones as 0 to 1 (brighter
// ones clipped); transparent pixels lie over black, as on the host's empty frame.
void toBgr8(cv::Mat &picture);

// A BGR picture of any size fitted into width x height YUVA pixels with key 255. A picture
// within a few lines and columns of the frame is placed unscaled, centred, cut off or between
// black bars. Pictures of the frame's shape fill it; others keep their shape, centred between
// black bars. The picture's top line lies on an even line of the frame, so its fields keep
// their order; an interlaced picture is scaled field by field, so they never mix. The frame's
// pixels are `pixelAspect` / 1000 as wide as high; the picture's are square. `fit` receives
// the size the picture was drawn at; `scaled` holds the picture at that size when it is
// scaled.
void fitPicture(const cv::Mat &bgr, int32_t width, int32_t height, int32_t pixelAspect,
                bool interlaced, std::vector<uint32_t> &pixels, cv::Mat &scaled,
                cv::Size *fit = nullptr);

// Says once per geometry how a picture of cols x rows was fitted into the frame, unless it
// fills it; `said` keeps the last note of the clip.
void sayFit(const std::string &source, std::string &said, int cols, int rows, cv::Size fit,
            int32_t width, int32_t height);

} // namespace standin
