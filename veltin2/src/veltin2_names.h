// What op_kq_veltin2 is called by outside: its resource set and its data files, with the
// tracking archives' folder beside the data folder.
#pragma once

#include "data_folders.h"

namespace veltin2 {

inline constexpr const char *kResourceSet = "op_veltin2";

inline constexpr const char *kDataFolders[] = {"/programs/veltin", "/programs/veltin/archives/",
                                               "/programs/veltin2", "/programs/veltin2/prefs/"};

inline constexpr DataFileScheme kDataFiles = {
    kDataFolders, sizeof(kDataFolders) / sizeof(kDataFolders[0]),
    "/programs/veltin2/prefs/", "%08lx_gl.vl2", ".vl2"};

} // namespace veltin2
