// Panels and gadgets drawn simply into the frame buffer, so that a screenshot shows the
// dialog as the user would see it. Colours are frame-buffer values 0xAARRGGBB.
#include "gui_world.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <string>

namespace standin {

namespace {

constexpr uint32_t kPanelFill = 0xFF3A3E44;
constexpr uint32_t kPanelEdge = 0xFF8A929C;
constexpr uint32_t kGroove = 0xFF22252A;
constexpr uint32_t kRidge = 0xFF6C737C;
constexpr uint32_t kTitle = 0xFFE8E8E8;
constexpr uint32_t kButtonFill = 0xFF5A5F66;
constexpr uint32_t kButtonEdge = 0xFFA8AEB6;
constexpr uint32_t kFieldFill = 0xFF24272B;
constexpr uint32_t kText = 0xFFF2F2F2;
constexpr uint32_t kDisabledFill = 0xFF44474C;
constexpr uint32_t kDisabledEdge = 0xFF666A70;
constexpr uint32_t kDisabledText = 0xFF858990;
constexpr uint32_t kBarFill = 0xFF3C8CDC;
constexpr uint32_t kIconFill = 0xFFFFFFFF;
constexpr uint32_t kIconEdge = 0xFF000000;

enum class Align { Left, Centre, Right };

// OpenCV takes the channels in memory order, blue first: 0xFF3C8CDC becomes (220, 140, 60, 255),
// which lands in the buffer as the same 32-bit value on a little-endian machine.
cv::Scalar colour(uint32_t argb)
{
    return cv::Scalar(argb & 0xFF, (argb >> 8) & 0xFF, (argb >> 16) & 0xFF, argb >> 24);
}

// The Mat is a view of the frame buffer, not a copy: drawing into it changes the screen at once,
// and it must not outlive a resize of the buffer.
cv::Mat screenOf(GuiWorld &g)
{
    return cv::Mat(g.screenHeight, g.screenWidth, CV_8UC4, g.frameBuffer.data());
}

cv::Rect screenRect(const GuiWorld &g)
{
    return cv::Rect(0, 0, g.screenWidth, g.screenHeight);
}

void fill(GuiWorld &g, cv::Rect r, uint32_t c)
{
    // A region of a Mat must lie inside it or OpenCV throws, so a panel that hangs over the
    // screen's edge is cut first.
    r &= screenRect(g);
    if (!r.empty())
        screenOf(g)(r).setTo(colour(c));
}

void edge(GuiWorld &g, cv::Rect r, uint32_t c)
{
    // No cut to the screen is needed, since cv::rectangle clips its own lines. The outline runs
    // along the inner pixels of `r`, so it covers the border of a fill of the same rectangle.
    if (r.width > 0 && r.height > 0) {
        cv::Mat screen = screenOf(g);
        cv::rectangle(screen, r, colour(c), 1);
    }
}

// Text inside `box`, clipped to it, vertically centred.
void text(GuiWorld &g, const std::string &t, cv::Rect box, uint32_t c, Align align)
{
    const cv::Rect clip = box & screenRect(g);
    if (t.empty() || clip.empty())
        return;
    const int font = cv::FONT_HERSHEY_SIMPLEX;
    // A font height of 22 gives scale 0.6 and one of 11 gives 0.3; the floor of 0.25 keeps small
    // fonts from vanishing.
    const double scale = std::max(0.25, 0.6 * g.fontHeight / 22.0);
    int baseline = 0;
    const cv::Size size = cv::getTextSize(t, font, scale, 1, &baseline);
    // Left and right alignment keep 4 pixels from the box's side. For a box at x 10, 100 wide, and
    // text 40 wide, the text starts at 14, 40 or 66 for left, centre and right.
    int x = box.x + 4;
    if (align == Align::Centre)
        x = box.x + (box.width - size.width) / 2;
    else if (align == Align::Right)
        x = box.x + box.width - size.width - 4;
    // putText places text by its baseline, so half the text height is added to the middle: text 10
    // high in a box 20 high has its baseline 15 below the top.
    const int y = box.y + (box.height + size.height) / 2;
    // Drawing into the visible part of the box alone is what clips the text; the position is
    // therefore counted from that part's corner, not from the screen's.
    cv::Mat area = screenOf(g)(clip);
    cv::putText(area, t, cv::Point(x - clip.x, y - clip.y), font, scale, colour(c), 1,
                cv::LINE_AA);
}

void icon(GuiWorld &g, int32_t id, cv::Rect box, bool enabled)
{
    // Leaves at least 3 pixels between the icon and the button's rim; below 4 pixels nothing is
    // drawn.
    const int32_t size = std::min(box.width, box.height) - 6;
    if (size < 4)
        return;
    const std::vector<uint8_t> shape = resourceShape(id, size);
    if (shape.empty())
        return;
    const int32_t left = box.x + (box.width - size) / 2;
    const int32_t top = box.y + (box.height - size) / 2;
    const uint32_t fillColour = enabled ? kIconFill : kDisabledText;
    const uint32_t edgeColour = enabled ? kIconEdge : kDisabledFill;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            // The shape is read row by row: 0 leaves the button's face showing, 2 takes the fill
            // colour and other values the edge colour.
            const uint8_t part = shape[static_cast<size_t>(y) * size + x];
            const int32_t sx = left + x, sy = top + y;
            // Pixels are written straight into the buffer here, without OpenCV's clipping, so each
            // one is checked against the screen.
            if (part == 0 || sx < 0 || sy < 0 || sx >= g.screenWidth || sy >= g.screenHeight)
                continue;
            g.frameBuffer[static_cast<size_t>(sy) * g.screenWidth + sx] =
                part == 2 ? fillColour : edgeColour;
        }
}

// The label of a popup, slider or check box stands left of the gadget, within the panel.
void sideLabel(GuiWorld &g, const Panel &panel, const Gadget &gadget, cv::Rect box,
               uint32_t c)
{
    // The room ends where the gadget begins. A gadget at the panel's left edge leaves a width of
    // 0, and text() then draws nothing.
    const cv::Rect room(panel.x, box.y, std::max(0, box.x - panel.x), box.height);
    text(g, gadget.label, room, c, Align::Right);
}

// The slider's value as its format shows it: each %d, %ld or %i conversion gives the value,
// %% a percent sign; without a format, the number.
std::string sliderText(const Gadget &gadget)
{
    // The time display wins over a value format when the gadget has both.
    if (gadget.framesTime)
        return framesAsTime(gadget.value);
    const std::string number = std::to_string(gadget.value);
    if (gadget.valueFormat.empty())
        return number;
    const std::string &f = gadget.valueFormat;
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) {
        // A '%' at the very end has no conversion after it and is shown as it stands. With the
        // value 7, "Gain %ld %%" becomes "Gain 7 %".
        if (f[i] != '%' || i + 1 == f.size()) {
            out += f[i];
            continue;
        }
        size_t j = i + 1;
        if (f[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        if (f[j] == 'l' && j + 1 < f.size())
            ++j;
        if (f[j] == 'd' || f[j] == 'i') {
            out += number;
            i = j;
        } else {
            // An unknown conversion gives up its '%' alone, and the loop goes on with the next
            // character, so "%5d" is shown unchanged.
            out += f[i];
        }
    }
    return out;
}

cv::Rect panelRect(const Panel &panel)
{
    return cv::Rect(panel.x, panel.y, panel.width, panel.height);
}

} // namespace

void drawPanel(GuiWorld &g, const Panel &panel)
{
    fill(g, panelRect(panel), kPanelFill);
    edge(g, panelRect(panel), kPanelEdge);
}

void drawPanelBox(GuiWorld &g, const Panel &panel, const PanelBox &box)
{
    // The box's corners are both part of it, hence the + 1: x0 = 10 and x1 = 19 make it 10 pixels
    // wide.
    const cv::Rect r(panel.x + box.x0, panel.y + box.y0, box.x1 - box.x0 + 1,
                     box.y1 - box.y0 + 1);
    edge(g, r, kGroove);
    // A lighter line one pixel inside the dark one makes the frame look engraved. In a box of 2
    // pixels or less nothing is left inside, and edge() skips it.
    edge(g, cv::Rect(r.x + 1, r.y + 1, r.width - 2, r.height - 2), kRidge);
}

void drawPanelText(GuiWorld &g, const Panel &panel, const PanelText &t)
{
    text(g, t.text, cv::Rect(panel.x + t.x, panel.y + t.y, t.width, t.height), kTitle,
         Align::Centre);
}

// Paints a gadget from its current fields, so callers change the fields first and draw afterwards.
// Positions are relative to the panel, and state 2 selects the disabled colours. The caller holds
// g.lock where other threads may draw.
void drawGadget(GuiWorld &g, const Panel &panel, const Gadget &gadget)
{
    const cv::Rect box(panel.x + gadget.x, panel.y + gadget.y, gadget.width, gadget.height);
    const bool enabled = gadget.state != 2;
    const uint32_t face = enabled ? kButtonFill : kDisabledFill;
    const uint32_t rim = enabled ? kButtonEdge : kDisabledEdge;
    const uint32_t ink = enabled ? kText : kDisabledText;
    switch (gadget.kind) {
    case GadgetKind::TextButton:
        fill(g, box, face);
        edge(g, box, rim);
        text(g, gadget.label, box, ink, Align::Centre);
        break;
    case GadgetKind::ImageButton:
        fill(g, box, face);
        edge(g, box, rim);
        icon(g, gadget.imageId, box, enabled);
        break;
    case GadgetKind::Popup: {
        fill(g, box, enabled ? kFieldFill : kDisabledFill);
        edge(g, box, rim);
        // The selection comes unchecked from the caller; an index outside the entries, or an empty
        // list, shows a blank field.
        const bool valid = gadget.value >= 0 &&
                           gadget.value < static_cast<int32_t>(gadget.entries.size());
        // The text stops short of a square as wide as the box is high, kept at the right for the
        // arrow.
        text(g, valid ? gadget.entries[static_cast<size_t>(gadget.value)] : std::string(),
             cv::Rect(box.x, box.y, box.width - box.height, box.height), ink, Align::Left);
        const int32_t cx = box.x + box.width - box.height / 2, cy = box.y + box.height / 2;
        const int32_t s = std::max(2, box.height / 6);
        const cv::Point arrow[] = {{cx - s, cy - s / 2}, {cx + s, cy - s / 2}, {cx, cy + s}};
        cv::Mat screen = screenOf(g);
        cv::fillConvexPoly(screen, arrow, 3, colour(ink));
        sideLabel(g, panel, gadget, box, ink);
        break;
    }
    case GadgetKind::Slider: {
        fill(g, box, enabled ? kFieldFill : kDisabledFill);
        edge(g, box, rim);
        // At least 1, because the knob's position is divided by it and a slider may have equal
        // limits.
        const int32_t range = std::max(1, gadget.maximum - gadget.minimum);
        const int32_t at = std::clamp(gadget.value - gadget.minimum, 0, range);
        const int32_t knob = std::max(6, box.height / 2);
        // The knob travels the width less the 2-pixel margins and itself. In a box 104 wide and 24
        // high the knob is 12 wide and travels 88, so 50 of 0 to 100 puts it at box.x + 46.
        const int32_t kx = box.x + 2 + (box.width - 4 - knob) * at / range;
        fill(g, cv::Rect(kx, box.y + 2, knob, box.height - 4), face);
        text(g, sliderText(gadget), box, ink, Align::Centre);
        sideLabel(g, panel, gadget, box, ink);
        break;
    }
    case GadgetKind::CheckBox: {
        const int32_t side = std::max(6, box.height - 8);
        const cv::Rect square(box.x + 2, box.y + (box.height - side) / 2, side, side);
        fill(g, square, enabled ? kFieldFill : kDisabledFill);
        edge(g, square, rim);
        if (gadget.value) {
            cv::Mat screen = screenOf(g);
            // br() lies one pixel beyond the square, so subtracting 3 there leaves the same inset
            // as adding 2 at the top left.
            cv::line(screen, square.tl() + cv::Point(2, 2), square.br() - cv::Point(3, 3),
                     colour(ink), 2);
            cv::line(screen, cv::Point(square.x + 2, square.br().y - 3),
                     cv::Point(square.br().x - 3, square.y + 2), colour(ink), 2);
        }
        // The panels leave the room for a check box's label on its left.
        sideLabel(g, panel, gadget, box, ink);
        break;
    }
    case GadgetKind::StringField:
        fill(g, box, enabled ? kFieldFill : kDisabledFill);
        edge(g, box, rim);
        // The field shows its buffer as it stands: the host does not copy it.
        text(g, gadget.buffer ? narrowedText(gadget.buffer, gadget.textSize) : gadget.text, box,
             ink, Align::Left);
        break;
    case GadgetKind::Bar: {
        fill(g, box, kFieldFill);
        const int32_t maximum = std::max(1, gadget.maximum);
        const int32_t value = std::clamp(gadget.value, 0, maximum);
        // The product is taken in 64 bits since width times value may pass 32. With a box 202
        // wide, 50 of 200 fills 50 of the 200 inner pixels.
        const int32_t filled =
            static_cast<int32_t>(static_cast<int64_t>(box.width - 2) * value / maximum);
        fill(g, cv::Rect(box.x + 1, box.y + 1, filled, box.height - 2), kBarFill);
        edge(g, box, rim);
        // The numbers are shown unclamped: 250 of 200 fills the bar and reads "250 / 200".
        text(g, std::to_string(gadget.value) + " / " + std::to_string(gadget.maximum), box,
             ink, Align::Centre);
        break;
    }
    }
}

// Must run before drawPanel, which paints over these pixels. Just the part on the screen is kept,
// row after row without gaps; a panel wholly off the screen keeps nothing.
void savePanelUnder(GuiWorld &g, Panel &panel)
{
    const cv::Rect r = panelRect(panel) & screenRect(g);
    panel.under.clear();
    for (int32_t y = r.y; y < r.y + r.height; ++y) {
        const uint32_t *row = &g.frameBuffer[static_cast<size_t>(y) * g.screenWidth + r.x];
        panel.under.insert(panel.under.end(), row, row + r.width);
    }
}

void restorePanelUnder(GuiWorld &g, const Panel &panel)
{
    const cv::Rect r = panelRect(panel) & screenRect(g);
    // The saved pixels fit one visible area. If panel or screen has changed size since, or nothing
    // was saved, copying would read beyond them, so the screen is left alone.
    if (panel.under.size() != static_cast<size_t>(r.area()))
        return;
    for (int32_t y = 0; y < r.height; ++y)
        std::copy_n(&panel.under[static_cast<size_t>(y) * r.width], r.width,
                    &g.frameBuffer[static_cast<size_t>(r.y + y) * g.screenWidth + r.x]);
}

} // namespace standin
