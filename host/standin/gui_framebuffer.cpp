#include <kvhost/kvtovigui.h>

#include "world.h"

#include <opencv2/imgcodecs.hpp>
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
    g.refreshes.push_back(
        RefreshCall{monitor, x0, y0, x1, y1, g.refreshDisables > g.refreshEnables});
}

namespace standin {

bool writeScreenshotLocked(GuiWorld &g, const std::string &path)
{
    // Frame-buffer values are 0xAARRGGBB: in memory B, G, R, A.
    cv::Mat screen(g.screenHeight, g.screenWidth, CV_8UC4, g.frameBuffer.data());
    cv::Mat picture;
    cv::cvtColor(screen, picture, cv::COLOR_BGRA2BGR);
    if (g.pointerOn) {
        const cv::Point tip(g.pointerX, g.pointerY);
        const cv::Point arrow[] = {tip, tip + cv::Point(0, 17), tip + cv::Point(4, 13),
                                   tip + cv::Point(8, 20), tip + cv::Point(11, 19),
                                   tip + cv::Point(7, 12), tip + cv::Point(12, 12)};
        const std::vector<cv::Point> outline(std::begin(arrow), std::end(arrow));
        cv::fillPoly(picture, std::vector<std::vector<cv::Point>>{outline},
                     cv::Scalar(255, 255, 255));
        cv::polylines(picture, outline, true, cv::Scalar(0, 0, 0), 1);
    }
    try {
        return cv::imwrite(path, picture);
    } catch (const cv::Exception &) {
        return false;
    }
}

bool writeScreenshot(const std::string &path)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    return writeScreenshotLocked(g, path);
}

} // namespace standin
