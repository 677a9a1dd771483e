// What op_kq_veltin4 is called by outside: its resource set and its data files.
#pragma once

#include "data_folders.h"

namespace veltin4 {

inline constexpr const char *kResourceSet = "op_veltin4";

inline constexpr const char *kDataFolders[] = {"/programs/veltin4", "/programs/veltin4/prefs/"};

inline constexpr DataFileScheme kDataFiles = {
    kDataFolders, sizeof(kDataFolders) / sizeof(kDataFolders[0]),
    "/programs/veltin4/prefs/", "%08lx_gl.vl4", ".vl4"};

} // namespace veltin4
