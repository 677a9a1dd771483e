// The files a script makes the driver read (the script itself, a record to put back, a data
// file or archive to place): only regular files are taken, and a path is never waited on, so
// a FIFO, a device or a folder is refused at once with what it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvdriver {

// The descriptor of `path` opened for reading, or -1 with the reason in `why`.
int openInputFile(const std::string &path, std::string &why);

// The bytes of `path` when it holds at most `most` of them, or none; `size` is its size
// either way. False with the reason when it cannot be read.
bool readInputFile(const std::string &path, size_t most, std::string &bytes, uint64_t &size,
                   std::string &why);

// `path` can be opened for reading as a regular file; false with the reason.
bool canReadInputFile(const std::string &path, std::string &why);

} // namespace kvdriver
