/*
 * Runs analyseRange over three frames with a probe as its form, once for each way a range can end,
 * and checks OpenCV's thread count during and after the run. The probe notes the count at the
 * start of each frame and then continues, stops, fails or throws as the case says. Each case
 * starts from a reset world and its own track, since the outcome decides what finishAnalysis
 * leaves behind.
 */
#include "area_analysis.h"
#include "track_lists.h"

#include <kvhost/kvlstlib.h>

#include "world.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Notes OpenCV's thread count at every frame and ends the range as told.
struct ThreadProbe {
    // Points at the test's own vector, so the counts can still be read once analyseRange has
    // returned or caught the probe's exception.
    std::vector<int> *seen;
    uint32_t stopAt;
    FrameEnd end;
    bool throwAtStop;
    uint32_t frame = 0;

    void startFrame(uint32_t k)
    {
        frame = k;
        // Noted before the throw, so the throwing frame counts too: a throw at frame 2 leaves
        // three entries.
        seen->push_back(cv::getNumThreads());
        if (throwAtStop && k == stopAt)
            throw std::runtime_error("probe");
    }
    void pictureReady(const HostImage *) {}
    FrameEnd endFrame(ImageHolder &image)
    {
        image.reset();
        // A stopAt of 99 is never reached in a three-frame range, so such a case runs until
        // something else ends it.
        return frame == stopAt ? end : FrameEnd::Next;
    }
};

TEST(AnalysisThreads, OneOpenCvThreadWhileTheRangeRunsAndThePreviousSettingAfterwards)
{
    struct Case {
        const char *what;
        uint32_t clip; // 9: not in the project, so frame 0 cannot be read
        uint32_t stopAt;
        FrameEnd end;
        bool throwAtStop;
        AnalysisOutcome outcome;
        size_t framesSeen;
    };
    // The unreadable clip still shows one frame, because startFrame runs before the picture is
    // read.
    const std::vector<Case> cases = {
        {"completed", 3, 99, FrameEnd::Next, false, AnalysisOutcome::Completed, 3},
        {"stopped", 3, 1, FrameEnd::Stop, false, AnalysisOutcome::Stopped, 2},
        {"failed by its form", 3, 1, FrameEnd::Fail, false, AnalysisOutcome::Failed, 2},
        {"failed by an exception", 3, 2, FrameEnd::Next, true, AnalysisOutcome::Failed, 3},
        {"failed on an unreadable frame", 9, 99, FrameEnd::Next, false,
         AnalysisOutcome::Failed, 1},
    };
    const int before = cv::getNumThreads();
    for (const Case &c : cases) {
        // With 3 the range has to lower the setting and put it back; with 1 a restore to some
        // fixed higher number would show.
        for (int threads : {3, 1}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            standin::resetWorld();
            standin::world().frameWidth = 160;
            standin::world().linesPerField = 60;
            ASSERT_TRUE(standin::addClip(3, "gen:square", 3));
            ListHead track;
            lstInit(&track);
            TrackedArea area = trackedArea(AreaRect{50, 30, 60, 60}, &track);
            std::vector<int> seen;
            ThreadProbe probe{&seen, c.stopAt, c.end, c.throwAtStop};
            cv::setNumThreads(threads);
            const AnalysisOutcome outcome =
                analyseRange(FrameSource{160, 120, 1, 0, c.clip, 0}, 3, &area, 1, probe);
            EXPECT_EQ(cv::getNumThreads(), threads);
            EXPECT_EQ(outcome, c.outcome);
            // Parentheses make this framesSeen elements of value 1, so one comparison checks both
            // the number of frames and the count at each.
            EXPECT_EQ(seen, std::vector<int>(c.framesSeen, 1));
            finishAnalysis(&area, 1, outcome, {});
            clearTrackList(&track);
        }
    }
    // The setting belongs to the whole process, so later tests would inherit the last value tried.
    cv::setNumThreads(before);
    standin::resetWorld();
}

} // namespace
