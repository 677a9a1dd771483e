// What stands at a path that should be a regular file, in words, for the refusals of the
// host's loaders and the driver.
#pragma once

#include <filesystem>

namespace standin {

// "a folder", "a FIFO", "a device", "a socket" or "not a regular file"; NULL for a regular
// file or nothing at all.
const char *notRegularFileWords(std::filesystem::file_type type);

} // namespace standin
