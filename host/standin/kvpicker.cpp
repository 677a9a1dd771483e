// The image-file library: its requester and its image loader.
//
// The requester answers from the script (the answers queued, else a "file" event that comes
// next), cancelling when there is none. A chosen file's path is written NUL-padded into the
// block's 64 path bytes at offset 48; a block that never named a file (first byte 0) gets the
// requester's tag. Allocation failure and a requester that cannot be shown are injectable.
//
// The image loader takes the block's path below the home folder (KVHOME) and keeps it there:
// a path without its terminating zero inside the block, or one whose file lies outside the
// home folder once links and ".." are resolved, gives no image; the refusal says which file
// and why.
#include <kvhost/kvpicker.h>

#include "file_kind.h"
#include "image_store.h"
#include "make_folders.h"
#include "whole_file.h"
#include "world.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>

using namespace standin;

namespace {

FileRequest *findRequest(GuiWorld &g, KvHandle request, const char *call)
{
    for (FileRequest &r : g.fileRequests)
        if (r.handle == request)
            return &r;
    recordFault(g, std::string(call) + ": no request " + std::to_string(request));
    return nullptr;
}

// The next scripted answer: queued first, else a "file" event next in the script; none
// cancels. Empty: cancelled.
std::string nextFileAnswer(GuiWorld &g)
{
    if (!g.fileAnswers.empty()) {
        std::string answer = g.fileAnswers.front();
        g.fileAnswers.pop_front();
        return answer;
    }
    if (!g.script.empty() && g.script.front().kind == ScriptEvent::File) {
        std::string answer = g.script.front().text;
        g.script.pop_front();
        return answer;
    }
    return {};
}

void choose(FileRequest &r, const std::string &path)
{
    if (r.prefs.tag[0] == 0)
        std::memcpy(r.prefs.tag, "XTp", 4);
    std::memset(r.prefs.path, 0, sizeof r.prefs.path);
    std::memcpy(r.prefs.path, path.data(), path.size());
    r.status = 1;
    r.answer = path;
}

namespace fs = std::filesystem;

// The file the path names, when it is a regular file strictly below the home folder; else
// why it is none, in words.
std::string resolveBelowHome(const char *path, size_t length, fs::path &file)
{
    const char *home = std::getenv("KVHOME");
    if (!home || !*home)
        return "no home folder is set";
    if (length == 0)
        return "no file is named";
    std::error_code failure;
    const fs::path root = fs::canonical(home, failure);
    if (failure)
        return "the home folder cannot be had: " + failure.message();
    file = fs::canonical(std::string(home) + std::string(path, length), failure);
    if (failure)
        return failure.message();
    if (const char *kind = notRegularFileWords(fs::status(file, failure).type()))
        return kind;
    const fs::path inside = file.lexically_relative(root);
    if (inside.empty() || *inside.begin() == ".." || inside == ".")
        return "it lies outside the home folder";
    return {};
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

// Applies `change` to the request under the GUI lock; an unknown handle is refused as `call`.
template <class Change>
void changeRequest(KvHandle request, const char *call, Change change)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (FileRequest *r = findRequest(g, request, call))
        change(*r);
}

} // namespace

KvHandle txAllocRequest(int32_t flags)
{
    trace("txAllocRequest", {flags});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!g.fileRequestsAllocate)
        return 0;
    FileRequest request;
    request.handle = newHandle(g);
    g.fileRequests.push_back(request);
    return request.handle;
}

void txSetPrefs(KvHandle request, const MaskRequestSettings *settings)
{
    trace("txSetPrefs", {request});
    changeRequest(request, "txSetPrefs", [&](FileRequest &r) {
        if (settings)
            r.prefs = *settings;
    });
}

void txSetTypes(KvHandle request, int32_t types)
{
    trace("txSetTypes", {request, types});
    changeRequest(request, "txSetTypes", [&](FileRequest &r) { r.types = types; });
}

void txAddOptions(KvHandle request, int32_t options)
{
    trace("txAddOptions", {request, options});
    changeRequest(request, "txAddOptions", [&](FileRequest &r) { r.options |= options; });
}

void txSetAppProdNum(KvHandle request, uint32_t number, int32_t flags)
{
    trace("txSetAppProdNum", {request, number, flags});
    changeRequest(request, "txSetAppProdNum", [&](FileRequest &r) { r.product = number; });
}

int32_t txRequest(KvHandle request, int32_t flags)
{
    trace("txRequest", {request, flags});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    FileRequest *r = findRequest(g, request, "txRequest");
    if (!r)
        return -1;
    r->status = 0;
    r->answer.clear();
    if (g.fileRequestResult != 0)
        return g.fileRequestResult;
    const std::string answer = nextFileAnswer(g);
    if (answer.size() >= sizeof r->prefs.path) {
        recordFault(g, "txRequest: answer does not fit the block: " + answer);
        return 0;
    }
    if (!answer.empty())
        choose(*r, answer);
    return 0;
}

int32_t txGetStatus(KvHandle request)
{
    trace("txGetStatus", {request});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    const FileRequest *r = findRequest(g, request, "txGetStatus");
    return r ? r->status : 0;
}

void txGetPrefs(KvHandle request, MaskRequestSettings *settings, int32_t size)
{
    trace("txGetPrefs", {request, size});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    const FileRequest *r = findRequest(g, request, "txGetPrefs");
    if (!r || !settings || size <= 0)
        return;
    std::memcpy(settings, &r->prefs,
                std::min(static_cast<size_t>(size), sizeof(MaskRequestSettings)));
}

void txFreeRequest(KvHandle request)
{
    trace("txFreeRequest", {request});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    for (auto r = g.fileRequests.begin(); r != g.fileRequests.end(); ++r)
        if (r->handle == request) {
            g.fileRequestsDone.push_back(*r);
            g.fileRequests.erase(r);
            return;
        }
    recordFault(g, "txFreeRequest: no request " + std::to_string(request));
}

HostImage *txGetOpImage(const MaskRequestSettings *settings, int32_t type, int32_t flags)
{
    trace("txGetOpImage", {type, flags});
    if (!settings) {
        refuse("an image file (no request block)");
        return nullptr;
    }
    if (type != KV_PIXEL_MASK) {
        refuse("an image file as pixels of type " + std::to_string(type) +
               " (only masks are loaded)");
        return nullptr;
    }
    const void *end = std::memchr(settings->path, '\0', sizeof settings->path);
    if (!end) {
        refuse("an image file (its path in the request block has no end)");
        return nullptr;
    }
    const size_t length = static_cast<size_t>(static_cast<const char *>(end) - settings->path);
    const std::string named = "the image file '" + std::string(settings->path, length) + "'";
    fs::path file;
    const std::string why = resolveBelowHome(settings->path, length, file);
    if (!why.empty()) {
        refuse(named + " (" + why + ")");
        return nullptr;
    }
    const std::shared_ptr<const LoadedPicture> picture = decodedPicture(file);
    if (!picture) {
        refuse(named + " (not a picture that can be read)");
        return nullptr;
    }
    HostImage *image = newImage(picture->width, picture->height, KV_PIXEL_MASK, PixelStart::Unset);
    if (!image)
        return nullptr;
    std::memcpy(image->pixels, picture->bytes.data(), picture->bytes.size());
    return image;
}

namespace {

// The files and folders of `shipped` placed below `placed`, keeping the files there.
bool placeShipped(const fs::path &shipped, const fs::path &placed, std::string &why)
{
    if (!standin::makeFolders(placed.string(), why))
        return false;
    std::error_code failure;
    const fs::directory_iterator files(shipped, failure);
    if (failure) {
        why = failure.message();
        return false;
    }
    for (const fs::directory_entry &entry : files) {
        const fs::path target = placed / entry.path().filename();
        if (entry.is_directory(failure)) {
            if (!placeShipped(entry.path(), target, why))
                return false;
            continue;
        }
        const fs::file_type there = fs::symlink_status(target, failure).type();
        if (there == fs::file_type::not_found) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
            if (!standin::writeFileWhole(target.string(), bytes.data(), bytes.size(), why))
                return false;
        } else if (failure) {
            why = failure.message();
            return false;
        } else if (!fs::is_regular_file(target, failure)) {
            why = standin::standsInPlace(target.string(), "file");
            return false;
        }
    }
    return true;
}

} // namespace

bool standin::installImagePool(const std::string &home, std::string *why)
{
    const fs::path shipped = fs::path(resourceFolder(world())) / "imagepool";
    std::error_code failure;
    if (!fs::is_directory(shipped, failure))
        return true;
    std::string reason;
    const bool placed = placeShipped(shipped, fs::path(home) / "imagepool", reason);
    if (!placed && why)
        *why = reason;
    return placed;
}
