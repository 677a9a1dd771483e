// The folders an output goes into: those a write would make, and whether one takes new files.
#pragma once

#include <filesystem>
#include <string>

namespace kvdriver {

// The highest folder on the way to `path` (or `path` itself) that does not exist yet, which
// making `path` would make; empty when `path` exists.
std::filesystem::path firstMissing(const std::filesystem::path &path);

// Where `path` leads once the folders missing on its way are made: they are plain folders, so
// a ".." after one goes back to where it came from ("new/../taken" is "taken").
std::filesystem::path placeOnceMade(const std::filesystem::path &path);

// Whether this user can make files in `folder` (empty: the working folder); false with `why`,
// the system's reason (No such file or directory, Not a directory, Permission denied,
// Read-only file system).
bool folderTakesFiles(const std::filesystem::path &folder, std::string &why);

} // namespace kvdriver
