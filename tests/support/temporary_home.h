// A fresh host home folder (KVHOME) for one test: made below /tmp with the programs folder a
// host home has, and removed with everything the operators wrote into it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

struct TemporaryHome {
    std::string path;

    // False when the folder cannot be made.
    bool make()
    {
        char pattern[] = "/tmp/kvhomeXXXXXX";
        if (!mkdtemp(pattern))
            return false;
        path = pattern;
        std::filesystem::create_directory(path + "/programs");
        setenv("KVHOME", path.c_str(), 1);
        return true;
    }

    void remove()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
        unsetenv("KVHOME");
    }
};
