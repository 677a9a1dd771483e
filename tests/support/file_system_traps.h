// File systems that fail the way a user's disk can: a tiny tmpfs that fills up, a folder
// bound read-only, a limit on the size of files, a user bound by folder rights; and a
// deadline for calls that must not wait on what they find. Mounting needs the right to (root
// with the capability here); without it a holder stays unmounted and the test says so. A
// mount is undone whenever its holder ends.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace kvtest {

struct ScratchMount {
    std::filesystem::path path; // the mount point
    bool mounted = false;

    ScratchMount() = default;
    ScratchMount(const ScratchMount &) = delete;
    ScratchMount &operator=(const ScratchMount &) = delete;
    ~ScratchMount()
    {
        if (mounted)
            ::umount2(path.c_str(), MNT_DETACH);
    }

    // A tmpfs with `options` ("size=8k,nr_inodes=3") on `folder`, made when missing.
    bool tmpfs(const std::filesystem::path &folder, const std::string &options)
    {
        path = folder;
        std::filesystem::create_directories(path);
        mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return mounted;
    }

    // `folder` bound read-only onto itself: its files stay readable, none can be written,
    // created or removed, whatever the caller's rights.
    bool readOnly(const std::filesystem::path &folder)
    {
        path = folder;
        if (::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        mounted = true;
        return ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }
};

// The process acts as the user nobody while held when it runs as root, so that the rights of
// a folder bind it as they bind a user; run by another user it is bound already.
struct UnprivilegedUser {
    bool switched = false;
    UnprivilegedUser() { switched = ::geteuid() == 0 && ::seteuid(65534) == 0; }
    UnprivilegedUser(const UnprivilegedUser &) = delete;
    UnprivilegedUser &operator=(const UnprivilegedUser &) = delete;
    ~UnprivilegedUser()
    {
        if (switched && ::seteuid(0) != 0)
            std::abort();
    }
};

// Fails every write into a file beyond `limit` bytes (a write that crosses it stops at the
// limit, the next one fails), as a full disk would, whoever runs the test.
struct FileSizeLimit {
    rlimit saved;
    void (*savedHandler)(int);
    explicit FileSizeLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

// Ends the test program (SIGALRM) if it is still inside the holder after `seconds`, so
// that a call waiting for ever fails its test instead of hanging the suite.
struct Deadline {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    explicit Deadline(unsigned seconds) { ::alarm(seconds); }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;
    ~Deadline() { ::alarm(0); }
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

} // namespace kvtest
