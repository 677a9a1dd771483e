// What stands at a path that should be a regular file, in words.
#include "file_kind.h"

#include "world.h"

#include <cstring>
#include <system_error>

namespace standin {

const char *notRegularFileWords(std::filesystem::file_type type)
{
    using std::filesystem::file_type;
    switch (type) {
    // A missing file or an undetermined type is no objection here: the answer is null, as for a
    // regular file.
    case file_type::regular:
    case file_type::not_found:
    case file_type::none:
        return nullptr;
    case file_type::directory:
        return "a folder";
    case file_type::fifo:
        return "a FIFO";
    case file_type::block:
    case file_type::character:
        return "a device";
    case file_type::socket:
        return "a socket";
    default:
        return "not a regular file";
    }
}

std::string whyNotRegularFile(const std::string &path)
{
    std::error_code failure;
    // status follows symbolic links, so a link to a folder is answered as the folder it leads to.
    const std::filesystem::file_status status = std::filesystem::status(path, failure);
    if (failure)
        return failure.message();
    const char *kind = notRegularFileWords(status.type());
    if (kind == nullptr)
        return "";
    const std::string words = kind;
    // The fallback words already say it, so the ending goes to the named kinds alone: "a FIFO"
    // becomes "a FIFO, not a regular file".
    return words == "not a regular file" ? words : words + ", not a regular file";
}

} // namespace standin
