// What the driver knows of a deliverable beyond its two exports: where its data files live,
// how its instance is printed, and the handles a dialog script can hit on
// its preview. Each deliverable has one profile, in its own file (profile_NAME.cpp), listed
// in the table of profiles.cpp; nothing else of the driver reads a deliverable's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace kvdriver {

struct DeliverableProfile {
    const char *name;             // library file stem, "op_kq_veltin5"
    const char *identFile;        // the file word of its ident text, "veltin5.cpp"
    size_t instanceSize;          // sizeof its OperatorInstance
    const char *dataFolder;       // below KVHOME
    const char *extension;        // of its tracking data files
    // The bytes of the smallest data file it reads whole (no track entries, the oldest layout
    // it reads field by field): a shorter file explains a failed read.
    uint64_t smallestDataFile;
    const char *handleNames;      // the names `handle NAME` knows, for messages
    // The `dump` line; the tracks and paths are followed only when `followLists` says their
    // references are the plug-in's of this run.
    void (*dump)(const void *instance, bool followLists, std::ostream &out);
    // Screen position of the preview handle `name`; false for no such or a hidden handle.
    bool (*handlePosition)(const void *instance, const std::string &name, int32_t *x,
                           int32_t *y);
    // The dialog step that shows the handle `name` ("step 2"); NULL for no such handle.
    const char *(*handleStep)(const std::string &name);
    // The data-file path the effect has set up, relative to KVHOME; empty before action 1.
    const char *(*dataPath)(const void *instance);
    // Folder of its tracking archives below KVHOME; NULL when it keeps none.
    const char *archiveFolder = nullptr;
};

// The profile of a loaded library: by its file stem, otherwise by the ident text of its
// operator description (a renamed copy); NULL when the driver knows neither.
const DeliverableProfile *findProfile(const std::string &stem, const char *ident);

} // namespace kvdriver
