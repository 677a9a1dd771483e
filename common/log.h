// Diagnostics go to the host log only, with the deliverable's source name (set per
// deliverable at build time) and the system's module code.
#pragma once

#include <kvhost/kvjournal.h>

#ifndef KV_SOURCE_NAME
#error "KV_SOURCE_NAME must name the deliverable's source"
#endif

constexpr uint32_t kModuleCode = 0x05E20000;

// Journal levels: an operation that failed for a reason the user can act on (a folder, a
// frame, a tracker), and a fault of a host resource or of the code.
constexpr int32_t kLogFailure = 3;
constexpr int32_t kLogFault = 4;

#define KV_LOG(level) kvjournalMessage((level), __LINE__, KV_SOURCE_NAME, kModuleCode, " ")
