#include "temporary_folder.h"

#include <stop_signals.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// What a stop removes, with system calls alone: opendir and nftw allocate, which a handler
// that may come at any moment must not.
standin::StopNames<4> g_folders;
std::atomic<pid_t> g_child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// Removes `name` below the folder `parent` is open on, a folder with all it holds.
void removeTreeAt(int parent, const char *name, int depth)
{
    if (::unlinkat(parent, name, 0) == 0 || errno == ENOENT)
        return;
    // A folder: its entries first. Entries removed while it is read may make the read skip
    // some, so it is read again while something is left.
    for (int pass = 0; pass < 4 && depth < 64; ++pass) {
        if (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY)
            return;
        const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            return;
        alignas(dirent64) char entries[4096];
        ssize_t length;
        while ((length = ::getdents64(folder, entries, sizeof entries)) > 0)
            for (ssize_t at = 0; at < length;) {
                const auto *entry = reinterpret_cast<const dirent64 *>(entries + at);
                at += entry->d_reclen;
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                    removeTreeAt(folder, entry->d_name, depth + 1);
            }
        ::close(folder);
    }
}

extern "C" void removeFoldersAndStop(int signal)
{
    const pid_t child = g_child.load();
    if (child > 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
    }
    g_folders.eachNamed([](const char *name) { removeTreeAt(AT_FDCWD, name, 0); });
    standin::stopAsSignalWould(signal);
}

} // namespace

TemporaryFolder::TemporaryFolder(const char *name)
    : path_(std::filesystem::temp_directory_path() /
            (std::string(name) + "_" + std::to_string(::getpid())))
{
    static const bool taken = (standin::takeStopSignals(removeFoldersAndStop), true);
    (void)taken;
    slot_ = g_folders.note(path_.string());
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_, ignored);
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    g_folders.forget(slot_);
}

void noteWaitedChild(pid_t child)
{
    g_child.store(child);
}

} // namespace bench
