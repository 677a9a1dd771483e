// What op_kq_veltin5 is called by outside: its resource set and its data files.
#pragma once

#include "data_folders.h"

namespace veltin5 {

inline constexpr const char *kResourceSet = "op_veltin5";

inline constexpr const char *kDataFolders[] = {"/programs/veltin5", "/programs/veltin5/prefs/"};

inline constexpr DataFileScheme kDataFiles = {
    kDataFolders, sizeof(kDataFolders) / sizeof(kDataFolders[0]),
    "/programs/veltin5/prefs/", "%08lx_gl.vl5", ".vl5"};

} // namespace veltin5
