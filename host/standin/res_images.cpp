// Picture resources: the operators' own image sets and the GUI set. The pictures are drawn
// at the size they are asked for: a white shape with a black rim, keyed opaque, on a
// background whose key is 0.
#include <kvhost/kvtovigui.h>
#include <kvhost/kvtovires.h>

#include "world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

using namespace standin;

namespace {

// The id is what drawShape switches on; the name only travels along into the ResourceImage.
struct Picture {
    int32_t id;
    const char *name;
};

// Every operator set carries the Reset button picture, the two handle icons and the mask
// image button picture.
constexpr Picture kOperatorPictures[] = {{11, "Reset"}, {13, "Move"}, {14, "Size"}, {15, "Mask"}};
constexpr Picture kGuiPictures[] = {{20, "Position"}, {43, "Collapse"}};
constexpr const char *kOperatorSets[] = {"op_veltin1", "op_veltin2", "op_veltin4",
                                         "op_veltin5"};
constexpr const char *kGuiSetName = "gui";

// Packed as Y, U, V, key from the high byte down: Y 0xEB is 235, the top of studio range, U and V
// 0x80 are 128, no colour, and key 0xFF is opaque. The rim differs only in Y, 0x10 or 16.
constexpr uint32_t kShapeFill = 0xEB8080FF; // white, opaque
constexpr uint32_t kShapeRim = 0x108080FF;  // black, opaque

// Appends a set under a fresh handle on every call, so loading one name twice gives two sets that
// are freed separately. The caller holds g.lock. Each picture has its own allocation, so its
// address stays the same when the set is moved into the list.
template <size_t N>
KvHandle addSet(GuiWorld &g, const std::string &name, const Picture (&pictures)[N])
{
    ImageSetRecord set;
    set.handle = newHandle(g);
    set.name = name;
    for (const Picture &p : pictures)
        set.images.push_back(
            std::make_unique<ResourceImage>(ResourceImage{set.handle, p.id, p.name}));
    g.imageSets.push_back(std::move(set));
    return g.imageSets.back().handle;
}

// The result points into g.imageSets, so use it only under g.lock and before the list changes.
ImageSetRecord *findSet(GuiWorld &g, KvHandle set)
{
    for (ImageSetRecord &s : g.imageSets)
        if (s.handle == set)
            return &s;
    return nullptr;
}

ResourceImage *findImage(GuiWorld &g, KvHandle set, int32_t id)
{
    ImageSetRecord *s = findSet(g, set);
    if (!s)
        return nullptr;
    for (auto &image : s->images)
        if (image->id == id)
            return image.get();
    return nullptr;
}

// Fills the triangle of the tip and two corners beside the base. With tip (8,1), base (8,4) and
// half 3, the direction is (0,-3), its length 3 and the side offset (3,0), giving corners (11,4)
// and (5,4).
void arrowHead(cv::Mat &m, cv::Point tip, cv::Point base, int32_t half)
{
    // Perpendicular to tip - base, `half` pixels to each side of the base.
    const cv::Point2d along(tip.x - base.x, tip.y - base.y);
    // The floor of 1 avoids dividing by zero when tip and base coincide.
    const double length = std::max(1.0, std::hypot(along.x, along.y));
    const cv::Point side(static_cast<int>(std::lround(-along.y / length * half)),
                         static_cast<int>(std::lround(along.x / length * half)));
    const cv::Point corners[] = {tip, base + side, base - side};
    cv::fillConvexPoly(m, corners, 3, cv::Scalar(255), cv::LINE_8);
}

// Draws in a square of side s, keeping the tips one pixel inside the edge so that the rim grown
// later has room. For s = 16: lo 1, hi 14, c 8, line thickness t 2 and arrow head size a 3. Shafts
// stop a pixels short of the tips, where the heads have their bases.
void drawShape(cv::Mat &m, int32_t id, int32_t s)
{
    const int32_t lo = 1, hi = s - 2, c = s / 2;
    const int32_t t = std::max(2, s / 8);
    const int32_t a = std::max(2, s / 5);
    const cv::Scalar on(255);
    switch (id) {
    case 13: // move: four-way arrow
        cv::line(m, {c, lo + a}, {c, hi - a}, on, t, cv::LINE_8);
        cv::line(m, {lo + a, c}, {hi - a, c}, on, t, cv::LINE_8);
        arrowHead(m, {c, lo}, {c, lo + a}, a);
        arrowHead(m, {c, hi}, {c, hi - a}, a);
        arrowHead(m, {lo, c}, {lo + a, c}, a);
        arrowHead(m, {hi, c}, {hi - a, c}, a);
        break;
    case 14: // size: diagonal double arrow
        cv::line(m, {lo + a, hi - a}, {hi - a, lo + a}, on, t, cv::LINE_8);
        arrowHead(m, {hi, lo}, {hi - a, lo + a}, a);
        arrowHead(m, {lo, hi}, {lo + a, hi - a}, a);
        break;
    case 11: { // reset: circular arrow
        const int32_t r = std::max(2, c - lo - t);
        // OpenCV's angles run clockwise on screen from the right, so the arc leaves a gap from 0
        // to 60 degrees at the lower right. It finishes at (c + r, c) heading down, and the arrow
        // head there points into the gap.
        cv::ellipse(m, {c, c}, {r, r}, 0, 60, 360, on, t, cv::LINE_8);
        const cv::Point end(c + r, c);
        arrowHead(m, end + cv::Point(0, a), end - cv::Point(0, a / 2), a);
        break;
    }
    case 15: // mask: an oval inside a frame
        cv::rectangle(m, cv::Point(lo, lo + a / 2), cv::Point(hi, hi - a / 2), on, 1, cv::LINE_8);
        // At size 4 both half-axes come to 2 - 1 - 2 = -1, and OpenCV throws on a negative axis,
        // hence the floor of 1.
        cv::ellipse(m, {c, c}, {std::max(1, c - lo - t), std::max(1, c - lo - a)}, 0, 0, 360, on,
                    cv::FILLED, cv::LINE_8);
        break;
    case 20: // position: up and down arrow
        cv::line(m, {c, lo + a}, {c, hi - a}, on, t, cv::LINE_8);
        arrowHead(m, {c, lo}, {c, lo + a}, a);
        arrowHead(m, {c, hi}, {c, hi - a}, a);
        break;
    case 43: // collapse: chevron over a bar
        cv::line(m, {lo + a / 2, lo + a}, {c, c}, on, t, cv::LINE_8);
        cv::line(m, {c, c}, {hi - a / 2, lo + a}, on, t, cv::LINE_8);
        cv::rectangle(m, cv::Point(lo + a / 2, hi - t), cv::Point(hi - a / 2, hi), on,
                      cv::FILLED, cv::LINE_8);
        break;
    default:
        break;
    }
}

} // namespace

namespace standin {

// Gives one byte per pixel, row by row: 2 for the shape, 1 for its rim, 0 for background. An id in
// neither picture table, or a size below 4, gives an empty vector.
std::vector<uint8_t> resourceShape(int32_t id, int32_t size)
{
    const bool known = std::any_of(std::begin(kOperatorPictures), std::end(kOperatorPictures),
                                   [id](const Picture &p) { return p.id == id; }) ||
                       std::any_of(std::begin(kGuiPictures), std::end(kGuiPictures),
                                   [id](const Picture &p) { return p.id == id; });
    if (!known || size < 4)
        return {};
    cv::Mat shape = cv::Mat::zeros(size, size, CV_8UC1);
    drawShape(shape, id, size);
    cv::Mat grown;
    // The 3 x 3 dilation grows the shape by one pixel on every side, diagonals included; what is
    // set only in the grown copy is the rim, so a lone shape pixel in a row reads 0 1 2 1 0.
    cv::dilate(shape, grown, cv::Mat::ones(3, 3, CV_8UC1));
    std::vector<uint8_t> parts(static_cast<size_t>(size) * size);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            parts[static_cast<size_t>(y) * size + x] =
                shape.at<uint8_t>(y, x) ? 2 : (grown.at<uint8_t>(y, x) ? 1 : 0);
    return parts;
}

// Compares addresses without reading through `image`, so a pointer whose set has been freed can be
// passed in. It takes no lock itself; the caller holds g.lock.
const ResourceImage *findResourceImage(GuiWorld &g, const ResourceImage *image)
{
    for (const ImageSetRecord &s : g.imageSets)
        for (const auto &candidate : s.images)
            if (candidate.get() == image)
                return image;
    return nullptr;
}

} // namespace standin

KvHandle resLoadImages(const char *name)
{
    trace("resLoadImages", {});
    if (!name || !world().imageSetsLoad)
        return 0;
    const std::string wanted(name);
    // Only the operator sets load by name; the GUI set's name gives 0 here, as that set comes from
    // tgGetGuiResource.
    if (std::none_of(std::begin(kOperatorSets), std::end(kOperatorSets),
                     [&wanted](const char *set) { return wanted == set; }))
        return 0;
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    return addSet(g, wanted, kOperatorPictures);
}

// The picture stays owned by its set, so the pointer holds until resFreeImages is called for that
// set.
ResourceImage *resGetImage(KvHandle set, int32_t id)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    return findImage(g, set, id);
}

void resFreeImages(KvHandle set)
{
    trace("resFreeImages", {set});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    // Must come before the GUI test: guiImageSet is zero until tgGetGuiResource first runs, and
    // freeing 0 would then be recorded as a fault.
    if (set == 0)
        return;
    if (set == g.guiImageSet) {
        recordFault(g, "resFreeImages: the GUI set belongs to the GUI library");
        return;
    }
    auto s = std::find_if(g.imageSets.begin(), g.imageSets.end(),
                          [set](const ImageSetRecord &r) { return r.handle == set; });
    if (s == g.imageSets.end()) {
        recordFault(g, "resFreeImages: no image set " + std::to_string(set));
        return;
    }
    g.imageSets.erase(s);
    // Scaled copies go with their set, which ends the life of the records tgGetScaledResImage2
    // returned for it.
    std::erase_if(g.scaledImages, [set](const auto &scaled) { return scaled->set == set; });
}

// The set is built at the first call and shared by later ones; the lock keeps two first callers
// from building it twice.
KvHandle tgGetGuiResource(void)
{
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!g.guiImageSet)
        g.guiImageSet = addSet(g, kGuiSetName, kGuiPictures);
    return g.guiImageSet;
}

// Draws a picture once per set, id and size, then returns the same record on later calls. The
// arguments a and b are traced but change nothing, and a size outside 4..1024 or an unknown
// picture gives null.
ScaledResourceImage *tgGetScaledResImage2(KvHandle set, int32_t id, int32_t size, int32_t a,
                                          int32_t b)
{
    trace("tgGetScaledResImage2", {set, id, size, a, b});
    GuiWorld &g = gui();
    std::lock_guard<std::mutex> guard(g.lock);
    if (size < 4 || size > 1024 || !findImage(g, set, id))
        return nullptr;
    for (const auto &scaled : g.scaledImages)
        if (scaled->set == set && scaled->id == id && scaled->size == size)
            return &scaled->record;
    const std::vector<uint8_t> shape = resourceShape(id, size);
    auto scaled = std::make_unique<ScaledImage>();
    scaled->set = set;
    scaled->id = id;
    scaled->size = size;
    scaled->pixels.resize(shape.size());
    for (size_t i = 0; i < shape.size(); ++i)
        scaled->pixels[i] = shape[i] == 2 ? kShapeFill : (shape[i] == 1 ? kShapeRim : 0u);
    scaled->record = ScaledResourceImage{};
    scaled->record.width = static_cast<uint16_t>(size);
    scaled->record.height = static_cast<uint16_t>(size);
    // The record points into the pixel buffer of the same heap object, so the buffer must not be
    // resized after this. Moving the unique_ptr into the list leaves both where they are.
    scaled->record.pixels = scaled->pixels.data();
    g.scaledImages.push_back(std::move(scaled));
    return &g.scaledImages.back()->record;
}
