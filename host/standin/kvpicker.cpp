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
#include <memory>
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

// The file's picture as 8 bits a pixel: decoded once, again only when the file changed, as
// every rendering asks for it anew. NULL when it is no picture.
std::shared_ptr<const LoadedPicture> decodedPicture(const fs::path &file)
{
    std::error_code failure;
    const uintmax_t size = fs::file_size(file, failure);
    if (failure)
        return nullptr;
    const int64_t modified = fs::last_write_time(file, failure).time_since_epoch().count();
    if (failure)
        return nullptr;
    World &w = world();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        const auto known = w.loadedPictures.find(file.string());
        if (known != w.loadedPictures.end() && known->second->fileSize == size &&
            known->second->modified == modified)
            return known->second;
    }
    const cv::Mat decoded = cv::imread(file.string(), cv::IMREAD_GRAYSCALE);
    std::lock_guard<std::mutex> guard(w.lock);
    ++w.pictureDecodes;
    if (decoded.empty() || !decoded.isContinuous()) {
        w.loadedPictures.erase(file.string());
        return nullptr;
    }
    auto picture = std::make_shared<LoadedPicture>();
    picture->fileSize = size;
    picture->modified = modified;
    picture->width = decoded.cols;
    picture->height = decoded.rows;
    picture->bytes.assign(decoded.data, decoded.data + decoded.total());
    w.loadedPictures[file.string()] = picture;
    return picture;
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
    const std::shared_ptr<const LoadedPicture> picture = decodedPicture(file);
    if (!picture)
        return nullptr;
    HostImage *image = newImage(picture->width, picture->height, KV_PIXEL_MASK, PixelStart::Unset);
    if (!image)
        return nullptr;
    std::memcpy(image->pixels, picture->bytes.data(), picture->bytes.size());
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
