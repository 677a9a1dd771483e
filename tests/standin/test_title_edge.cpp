#include "title_edge.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>

namespace {

cv::Mat discDilation(const cv::Mat &coverage, int radius)
{
    cv::Mat dilated;
    cv::dilate(coverage, dilated,
               cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * radius + 1, 2 * radius + 1)));
    return dilated;
}

// A straight edge moves out by the radius, its anti-aliased column with it, exactly as a
// dilation by a disc moves it.
TEST(TitleEdge, AStraightEdgeMovesOutByTheRadius)
{
    cv::Mat coverage(30, 60, CV_8UC1, cv::Scalar(0));
    coverage(cv::Rect(0, 0, 20, 30)).setTo(255);
    coverage.col(20).setTo(100);
    for (int radius : {1, 2, 5, 17}) {
        SCOPED_TRACE(radius);
        const cv::Mat grown = standin::grownCoverage(coverage, radius);
        const cv::Mat dilated = discDilation(coverage, radius);
        for (int y = 0; y < coverage.rows; ++y)
            for (int x = 0; x < coverage.cols; ++x) {
                const int want = x < 20 + radius ? 255 : x == 20 + radius ? 100 : 0;
                ASSERT_EQ(grown.at<uint8_t>(y, x), want) << x << ", " << y;
                ASSERT_EQ(dilated.at<uint8_t>(y, x), want) << x << ", " << y;
            }
    }
}

// One covered pixel grows into a round disc of the radius, the same seen from every side,
// its rim anti-aliased by the distance.
TEST(TitleEdge, APixelGrowsIntoARoundDisc)
{
    constexpr int kRadius = 6;
    cv::Mat coverage(31, 31, CV_8UC1, cv::Scalar(0));
    coverage.at<uint8_t>(15, 15) = 255;
    const cv::Mat grown = standin::grownCoverage(coverage, kRadius);
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 31; ++x) {
            const double alpha = std::clamp(kRadius + 1.0 - std::hypot(x - 15, y - 15), 0.0, 1.0);
            ASSERT_EQ(grown.at<uint8_t>(y, x), std::lround(alpha * 255)) << x << ", " << y;
        }
    EXPECT_EQ(cv::norm(grown, grown.t(), cv::NORM_INF), 0);
}

// On anti-aliased glyphs the edge looks as a dilation by a disc makes it: the same pixels
// covered, differing only at some rim pixels where the disc's pixel steps fall.
TEST(TitleEdge, GlyphEdgesLookAsADiscDilationMakesThem)
{
    cv::Mat coverage(120, 420, CV_8UC1, cv::Scalar(0));
    cv::putText(coverage, "Rag & Wave", cv::Point(20, 85), cv::FONT_HERSHEY_TRIPLEX, 2.0,
                cv::Scalar(255), 3, cv::LINE_AA);
    for (int radius : {1, 2, 3, 6, 12}) {
        SCOPED_TRACE(radius);
        const cv::Mat grown = standin::grownCoverage(coverage, radius);
        const cv::Mat dilated = discDilation(coverage, radius);
        cv::Mat difference;
        cv::absdiff(grown, dilated, difference);
        const double covered = cv::countNonZero(dilated);
        EXPECT_LT(cv::mean(difference)[0] * difference.total() / covered, 6.0);
        EXPECT_LT(cv::countNonZero(difference > 128) / covered, 0.02);
    }
}

// Titles keep the edge they were always drawn with up to the radius where the dilation
// stops being the cheaper way; a wider edge takes the distance transforms.
TEST(TitleEdge, TitlesKeepTheDilatedEdgeUpToItsLimitAndGrowBeyondIt)
{
    cv::Mat coverage(200, 260, CV_8UC1, cv::Scalar(0));
    cv::putText(coverage, "Ag", cv::Point(70, 130), cv::FONT_HERSHEY_TRIPLEX, 2.0,
                cv::Scalar(255), 3, cv::LINE_AA);
    struct Case {
        int radius;
        bool dilated;
    };
    for (const Case c : {Case{1, true}, Case{11, true}, Case{standin::kLargestDilatedEdge, true},
                         Case{standin::kLargestDilatedEdge + 1, false}, Case{45, false}}) {
        SCOPED_TRACE(c.radius);
        const cv::Mat want =
            c.dilated ? discDilation(coverage, c.radius) : standin::grownCoverage(coverage, c.radius);
        EXPECT_EQ(cv::norm(standin::edgeCoverage(coverage, c.radius), want, cv::NORM_INF), 0);
    }
    EXPECT_TRUE(standin::edgeCoverage(coverage, 0).empty());
}

TEST(TitleEdge, NoEdgeBelowARadiusOfOne)
{
    const cv::Mat coverage(8, 8, CV_8UC1, cv::Scalar(255));
    EXPECT_TRUE(standin::grownCoverage(coverage, 0).empty());
    EXPECT_TRUE(standin::grownCoverage(coverage, -3).empty());
}

} // namespace
