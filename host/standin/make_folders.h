// Folders made one by one as the system makes them, for the home folder and the pictures the
// host ships into it: a failure says the system's reason, or what stands where a folder
// should be, never a library's guess.
#pragma once

#include <string>

namespace standin {

// Makes the folder `path` and those above it that are missing. False with `why`: the system's
// reason ("Read-only file system") or what stands where one of them should be ("a file
// stands where the folder 'a/b' should be"). The folders it made before a failure stay.
bool makeFolders(const std::string &path, std::string &why);

// Makes the folders above the file `file` that are missing, as every output of a script has
// them made. False with `why`: "cannot make the folder 'a/b': " and the system's reason.
bool makeFileFolder(const std::string &file, std::string &why);

// What stands at `path` in place of a `wanted` ("folder", "file") in words: "a FIFO stands
// where the folder 'a/b' should be", or for a link that leads nowhere "'a/b' links to 'c':
// No such file or directory".
std::string standsInPlace(const std::string &path, const char *wanted);

} // namespace standin
