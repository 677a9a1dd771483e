// Full paths below the host's home folder: the value of "KVHOME" followed directly by a
// path relative to it.
#pragma once

#include "instance_head.h"

// Builds KVHOME + relative into `out`. When KVHOME is unset or the result does not fit,
// logs a line and returns false, leaving `out` empty: a path is never truncated.
bool buildFullPath(const char *relative, char (&out)[kFullPathSize]);
