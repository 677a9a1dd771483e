// Under ThreadSanitizer, OpenCV runs its work on the calling thread: its own thread pool is
// not instrumented and would be reported instead of our threads. One thread, not 0: OpenCV
// reports a setting of 0 as its default count, so an analysis that restores the setting it
// found would bring the pool back.
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#if defined(__SANITIZE_THREAD__)
namespace {

struct SerialOpenCv : ::testing::Environment {
    void SetUp() override { cv::setNumThreads(1); }
};

const ::testing::Environment *const serialOpenCv =
    ::testing::AddGlobalTestEnvironment(new SerialOpenCv);

} // namespace
#endif
