#include "link_destination.h"

#include <cerrno>
#include <vector>

#include <unistd.h>

namespace {

// The folder part of a path, with its slash; empty for a bare name.
std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A link's text, or false with errno set.
bool readLink(const std::string &path, off_t size, std::string &text)
{
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 255) + 1);
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        // The link grew since it was looked at.
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

int followLinks(const std::string &path, LinkDestination &destination)
{
    destination.path = path;
    destination.exists = false;
    for (int links = 0;; ++links) {
        if (::lstat(destination.path.c_str(), &destination.info) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(destination.info.st_mode)) {
            destination.exists = true;
            return 0;
        }
        if (links == kMostLinksFollowed)
            return ELOOP;
        std::string text;
        if (!readLink(destination.path, destination.info.st_size, text))
            return errno;
        destination.path = !text.empty() && text[0] == '/' ? text
                                                           : folderOf(destination.path) + text;
    }
}
