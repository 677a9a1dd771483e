/*
 * Checks warpInsert by its exact pixels. The tests warp an insert onto a target filled with one
 * marker colour, with the corners given as top left, top right, bottom left, bottom right. They
 * then compare target pixels with the insert pixels expected there and count those that still hold
 * the marker, so a shift, a flip, a stretch or a stray write shows up.
 */
#include "insert_composite.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <array>
#include <vector>

namespace {

// Every pixel tells where it came from: blue = column, green = row.
cv::Mat positionPicture(int rows, int cols)
{
    // Red stays at 200 so that no pixel, not even column 9 of row 9, can equal the marker colour.
    // Column and row each have to fit a byte, so positions are unique only up to 256 x 256.
    cv::Mat m(rows, cols, CV_8UC3);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            m.at<cv::Vec3b>(i, j) = cv::Vec3b(uint8_t(j), uint8_t(i), 200);
    return m;
}

const cv::Vec3b kUntouched(9, 9, 9);

int countUntouched(const cv::Mat &m)
{
    int n = 0;
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j)
            n += m.at<cv::Vec3b>(i, j) == kUntouched;
    return n;
}

TEST(WarpInsert, CornersOnTheFrameCornersCoverTheWholeFrameUnflipped)
{
    const cv::Mat insert = positionPicture(48, 64);
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
    // Corners name pixels, not edges: 63 and 47 are the last column and row, which makes the warp
    // an exact identity.
    const Corner corners[4] = {{0, 0}, {63, 0}, {0, 47}, {63, 47}};
    warpInsert(insert, picture, corners, 1.0, 1.0);
    EXPECT_EQ(cv::norm(picture, insert, cv::NORM_INF), 0.0);
}

TEST(WarpInsert, SmallerOutputGetsTheWholeInsertThroughTheScaleFactors)
{
    const cv::Mat insert = positionPicture(48, 64);
    cv::Mat picture(24, 32, CV_8UC3, cv::Scalar(9, 9, 9));
    // 63 / 2 and 47 / 2 truncate to 31 and 23: the last column and row of the output.
    const Corner corners[4] = {{0, 0}, {63, 0}, {0, 47}, {63, 47}};
    warpInsert(insert, picture, corners, 2.0, 2.0);
    EXPECT_EQ(countUntouched(picture), 0);
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 0), insert.at<cv::Vec3b>(0, 0));
    EXPECT_EQ(picture.at<cv::Vec3b>(23, 31), insert.at<cv::Vec3b>(47, 63));
    EXPECT_EQ(picture.at<cv::Vec3b>(0, 31), insert.at<cv::Vec3b>(0, 63));
    EXPECT_EQ(picture.at<cv::Vec3b>(23, 0), insert.at<cv::Vec3b>(47, 0));
    // Neighbouring output pixels lie 63 / 31, about two, insert columns apart, so blue has to rise
    // at every step; a repeated or mirrored column would break this.
    for (int j = 1; j < 32; ++j)
        EXPECT_GT(picture.at<cv::Vec3b>(5, j)[0], picture.at<cv::Vec3b>(5, j - 1)[0]) << j;
}

TEST(WarpInsert, CornerTargetsTruncateTowardZero)
{
    // Truncation sends (-1, -1) / 2 to (0, 0) and (9, 9) / 2 to (4, 4), so a 5 x 5 insert
    // lands pixel for pixel; flooring or rounding would shift or stretch it.
    const cv::Mat insert = positionPicture(5, 5);
    cv::Mat picture(8, 8, CV_8UC3, cv::Scalar(9, 9, 9));
    const Corner corners[4] = {{-1, -1}, {9, -1}, {-1, 9}, {9, 9}};
    warpInsert(insert, picture, corners, 2.0, 2.0);
    EXPECT_EQ(cv::norm(picture(cv::Rect(0, 0, 5, 5)), insert, cv::NORM_INF), 0.0);
    EXPECT_EQ(countUntouched(picture), 64 - 25);
}

TEST(WarpInsert, CornersPartlyOutsideDrawOnlyTheInsideWithoutWrapping)
{
    const cv::Mat insert = positionPicture(48, 64);
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
    // From -32 to 31 is 64 columns, the insert's own width, so it is shifted but not scaled:
    // target column 0 shows insert column 32.
    const Corner corners[4] = {{-32, 0}, {31, 0}, {-32, 47}, {31, 47}};
    warpInsert(insert, picture, corners, 1.0, 1.0);
    EXPECT_EQ(cv::norm(picture(cv::Rect(0, 0, 32, 48)), insert(cv::Rect(32, 0, 32, 48)),
                       cv::NORM_INF),
              0.0);
    EXPECT_EQ(countUntouched(picture(cv::Rect(32, 0, 32, 48))), 32 * 48);
}

TEST(WarpInsert, CornersThatSpanNoQuadrilateralCoverNothing)
{
    const cv::Mat insert = positionPicture(48, 64);
    // The third case has one corner off the line, so a check that all four corners share a line
    // would not catch it; each set of three matters.
    const std::vector<std::array<Corner, 4>> cases = {
        {{{10, 10}, {10, 10}, {10, 10}, {10, 10}}},   // all on one point
        {{{0, 0}, {10, 10}, {20, 20}, {30, 30}}},     // all on one line
        {{{0, 0}, {40, 0}, {20, 0}, {30, 30}}},       // corners 1, 2, 3 on one line
    };
    for (const auto &corners : cases) {
        cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
        warpInsert(insert, picture, corners.data(), 1.0, 1.0);
        EXPECT_EQ(countUntouched(picture), 48 * 64) << corners[1].x << "," << corners[2].x;
    }
}

TEST(WarpInsert, AOnePixelQuadrilateralUnderAFullSizeInsertIsStillDrawn)
{
    const cv::Mat insert(1080, 1920, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(9, 9, 9));
    // Corners one pixel apart cover 2 x 2 pixels, hence the 4 below. The insert shrinks by more
    // than a thousand times, yet this must not be taken for corners that span nothing.
    const Corner corners[4] = {{10, 10}, {11, 10}, {10, 11}, {11, 11}};
    warpInsert(insert, picture, corners, 1.0, 1.0);
    EXPECT_EQ(picture.at<cv::Vec3b>(10, 10), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(picture.at<cv::Vec3b>(11, 11), cv::Vec3b(1, 2, 3));
    EXPECT_EQ(countUntouched(picture), 48 * 64 - 4);
}

} // namespace
