// A folder of the running test's own, for the files it makes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace kvtest {

// An empty folder below the system's temporary folder named `prefix`, the process and the
// running test, so tests run at once never share one; what a killed run left there is gone.
inline std::filesystem::path makeTestFolder(const std::string &prefix)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (prefix + std::to_string(getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace kvtest
