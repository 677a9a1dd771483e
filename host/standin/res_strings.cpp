// String resource sets: resources/<set>/strings.txt holds one "id text" per line.
#include <kvhost/kvtovires.h>

#include "world.h"

#include <fstream>
#include <sstream>

using namespace standin;

// A folder set in the world wins over the one fixed at build time; without either, the path is
// relative to the working directory.
std::string standin::resourceFolder(const World &w)
{
    if (!w.resourceDir.empty())
        return w.resourceDir;
#ifdef KV_RESOURCE_DIR
    return KV_RESOURCE_DIR;
#else
    return "resources";
#endif
}

namespace {

// False means only that the file did not open; an empty file still makes a valid set. Lines that
// do not start with a number are skipped, and a repeated id keeps its last text.
bool readStrings(const std::string &path, std::map<int32_t, std::string> &strings)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int32_t id = 0;
        if (!(fields >> id))
            continue;
        std::string text;
        // Inner spaces survive, and an id with nothing after it is stored with empty text.
        std::getline(fields >> std::ws, text);
        strings[id] = text;
    }
    return true;
}

} // namespace

KvHandle resLoadStrings(const char *name)
{
    trace("resLoadStrings", {});
    World &w = world();
    if (!w.stringSetsLoad || !name)
        return 0;
    std::map<int32_t, std::string> strings;
    if (!readStrings(resourceFolder(w) + "/" + name + "/strings.txt", strings))
        return 0;
    // Locked only now, so reading the file does not hold up other users of the world.
    std::lock_guard<std::mutex> guard(w.lock);
    KvHandle handle = w.nextStringSet++;
    w.stringSets[handle] = std::move(strings);
    return handle;
}

// An unknown set or id gives "" rather than null. Found text belongs to the set and lasts until
// resFreeStrings.
const char *resGetString(KvHandle set, int32_t id)
{
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    auto found = w.stringSets.find(set);
    if (found == w.stringSets.end())
        return "";
    auto text = found->second.find(id);
    return text == found->second.end() ? "" : text->second.c_str();
}

void resFreeStrings(KvHandle set)
{
    trace("resFreeStrings", {set});
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    w.stringSets.erase(set);
}
