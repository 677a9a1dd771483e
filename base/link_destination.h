// Where a write to a path lands: a symbolic link is followed link by link to its destination,
// also when nothing is there yet, so that the new file is made there and the link stays.
// Shared by the plug-ins' rewrite of their data files and the host's whole-file writes.
#pragma once

#include <string>

#include <sys/stat.h>

// Links followed at most, as the system's own path lookup does.
constexpr int kMostLinksFollowed = 40;

struct LinkDestination {
    std::string path;            // the destination: the first name on the way that is no link
    bool exists = false;         // something is there; `info` is its lstat
    struct stat info = {};
};

// 0 with the destination, or the errno value that stopped the walk (ELOOP after
// kMostLinksFollowed links; a link or a folder on the way that cannot be read).
int followLinks(const std::string &path, LinkDestination &destination);
