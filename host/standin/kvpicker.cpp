// The image loader of the image-file library. The block's path is taken below the home
// folder (KVHOME) and must stay there: a path without its terminating zero inside the
// block, or one whose file lies outside the home folder once links and ".." are resolved,
// gives no image.
#include <kvhost/kvpicker.h>

#include "image_store.h"
#include "world.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

using namespace standin;

namespace {

namespace fs = std::filesystem;

// The file the path names, when it is a regular file strictly below the home folder.
bool resolveBelowHome(const char *path, size_t length, fs::path &file)
{
    const char *home = std::getenv("KVHOME");
    if (!home || !*home || length == 0)
        return false;
    std::error_code failure;
    const fs::path root = fs::canonical(home, failure);
    if (failure)
        return false;
    file = fs::canonical(std::string(home) + std::string(path, length), failure);
    if (failure || !fs::is_regular_file(file, failure))
        return false;
    const fs::path inside = file.lexically_relative(root);
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

} // namespace

HostImage *txGetOpImage(const MaskRequestSettings *settings, int32_t type, int32_t flags)
{
    trace("txGetOpImage", {type, flags});
    if (!settings || type != KV_PIXEL_MASK)
        return nullptr;
    const void *end = std::memchr(settings->path, '\0', sizeof settings->path);
    if (!end)
        return nullptr;
    const size_t length = static_cast<size_t>(static_cast<const char *>(end) - settings->path);
    fs::path file;
    if (!resolveBelowHome(settings->path, length, file))
        return nullptr;
    cv::Mat picture = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
    if (picture.empty() || !picture.isContinuous())
        return nullptr;
    HostImage *image = newImage(picture.cols, picture.rows, KV_PIXEL_MASK, PixelStart::Unset);
    if (!image)
        return nullptr;
    std::memcpy(image->pixels, picture.data, picture.total());
    return image;
}

bool standin::installImagePool(const std::string &home)
{
    const fs::path shipped = fs::path(resourceFolder(world())) / "imagepool";
    std::error_code failure;
    if (!fs::is_directory(shipped, failure))
        return true;
    fs::copy(shipped, fs::path(home) / "imagepool",
             fs::copy_options::recursive | fs::copy_options::skip_existing, failure);
    return !failure;
}
