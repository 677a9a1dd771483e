// Loading a deliverable as the host does, and printing its operator description.
#include "session.h"

#include "operator_info.h"

#include <world.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <ostream>

namespace kvdriver {

namespace {

// Tags whose value is an address: printed as `ptr`, since it differs from run to run.
bool carriesAddress(uintptr_t tag)
{
    return tag == kTagAction || tag == kTagIdent || tag == kTagFormats;
}

std::string hexWord(uintptr_t value)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

} // namespace

std::string pluginPath(const std::string &pluginDir, const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    // The loader would look for a name without a folder along its own paths, never here.
    struct stat status {};
    if (::lstat(name.c_str(), &status) == 0)
        return "./" + name;
    return pluginDir.empty() ? name : pluginDir + "/" + name;
}

bool loadPlugin(const std::string &path, LoadedPlugin &plugin, std::string &error)
{
    // The loader would wait for ever on a FIFO; a name without a folder is looked for by it.
    const std::string notAFile =
        path.find('/') == std::string::npos ? std::string() : standin::whyNotRegularFile(path);
    if (!notAFile.empty()) {
        error = "cannot load '" + path + "': " + notAFile;
        return false;
    }
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char *why = dlerror();
        error = "cannot load '" + path + "': " + (why ? why : "unknown error");
        return false;
    }
    auto getInfo = reinterpret_cast<GetOperatorInfoFn>(dlsym(library, "GetOperatorInfo"));
    auto action = reinterpret_cast<OperatorActionFn>(dlsym(library, "OperatorAction"));
    if (getInfo == nullptr || action == nullptr) {
        error = "'" + path + "' does not export GetOperatorInfo and OperatorAction";
        dlclose(library);
        return false;
    }
    plugin.library = library;
    plugin.getOperatorInfo = getInfo;
    plugin.operatorAction = action;
    return true;
}

void unloadPlugin(LoadedPlugin &plugin)
{
    if (plugin.library != nullptr)
        dlclose(plugin.library);
    plugin = LoadedPlugin{};
}

bool printOperatorInfo(const std::string &path, std::ostream &out, std::string &error)
{
    LoadedPlugin plugin;
    if (!loadPlugin(path, plugin, error))
        return false;
    // A list without its end tag is cut off rather than read past its end for ever.
    constexpr int kMostPairs = 64;
    const uintptr_t *word = plugin.getOperatorInfo();
    int pair = 0;
    for (; pair < kMostPairs && word[0] != 0; ++pair, word += 2)
        out << hexWord(word[0]) << " " << (carriesAddress(word[0]) ? "ptr" : hexWord(word[1]))
            << "\n";
    bool ended = pair < kMostPairs;
    if (ended)
        out << hexWord(0) << "\n";
    else
        error = "'" + path + "' ends its operator description with no end tag";
    unloadPlugin(plugin);
    return ended;
}

} // namespace kvdriver
