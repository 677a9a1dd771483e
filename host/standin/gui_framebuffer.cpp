/*
 * Gives access to the dialog's frame buffer, records refresh requests and writes screenshots.
 * Drawing goes straight into the buffer, so a refresh moves no pixels: the three refresh calls are
 * traced and noted in the shared GuiWorld under its lock. A screenshot is made from a copy of the
 * buffer, with the pointer added when it is on.
 */
#include <kvhost/kvtovigui.h>

#include "world.h"

#include <opencv2/imgproc.hpp>

using namespace standin;

uint32_t *tgGetVGAScreenAddress(void)
{
    return gui().frameBuffer.data();
}

void tgDisableRefresh(int32_t monitor)
{
    trace("tgDisableRefresh", {monitor});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    ++g.refreshDisables;
}

void tgEnableRefresh(int32_t monitor)
{
    trace("tgEnableRefresh", {monitor});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    ++g.refreshEnables;
}

void tgRefresh(int32_t monitor, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    trace("tgRefresh", {monitor, x0, y0, x1, y1});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    // The last field notes whether refreshing was off at the time: calls nest, so after two
    // disables and one enable it is still off.
    g.refreshes.push_back(
        RefreshCall{monitor, x0, y0, x1, y1, g.refreshDisables > g.refreshEnables});
}

namespace standin {

bool writeScreenshotLocked(GuiWorld &g, const std::string &path, std::string *why)
{
    std::vector<uint8_t> rgb(g.frameBuffer.size() * 3);
    for (size_t i = 0; i < g.frameBuffer.size(); ++i) {
        const uint32_t argb = g.frameBuffer[i];
        rgb[3 * i] = static_cast<uint8_t>(argb >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(argb >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(argb);
    }
    // The arrow goes into the RGB copy, so the frame buffer stays free of it and later screenshots
    // show no trail.
    if (g.pointerOn) {
        cv::Mat picture(g.screenHeight, g.screenWidth, CV_8UC3, rgb.data());
        const cv::Point tip(g.pointerX, g.pointerY);
        const std::vector<cv::Point> arrow = {
            tip, tip + cv::Point(0, 17), tip + cv::Point(4, 13), tip + cv::Point(8, 20),
            tip + cv::Point(11, 19), tip + cv::Point(7, 12), tip + cv::Point(12, 12)};
        cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{arrow},
                     cv::Scalar(255, 255, 255));
        cv::polylines(picture, arrow, true, cv::Scalar(0, 0, 0), 1);
    }
    return writePng(path, g.screenWidth, g.screenHeight, rgb, why);
}

// Takes g.lock itself, and std::mutex is not recursive: code that already holds it, such as the
// script player, must call writeScreenshotLocked.
bool writeScreenshot(const std::string &path)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    return writeScreenshotLocked(g, path);
}

} // namespace standin
