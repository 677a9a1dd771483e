// The host title library: title text rendered with FreeType in a typeface that fontconfig
// finds for the font name (an unknown name gets fontconfig's nearest face, so "DAVID" gets
// a sans face), and the style records of the style requester.
#include <kvhost/kvtovititle.h>

#include "image_store.h"
#include "title_edge.h"
#include "world.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace standin;

namespace {

constexpr int32_t kLargestSide = 32767; // image sides are signed 16-bit

// What this library reads of a style record: the face colour and the edge colour (YUVA),
// the edge width in 1/32 of the em size, and the font size (em pixels at 100 %; the default
// style's 45 lets a title of a thousand characters fit an image's width). The default
// style's light face (Y 235) with a translucent dark edge (Y 16) reads on any background.
// A record from a file may hold anything: an edge wider than half the em (16) or a font size
// above 200 is taken at that limit, so that the image of a short title stays well below a
// megapixel at 100 % (a record of 0xFF bytes made "Text" 6151 x 5291 at 2 em and 1000).
constexpr size_t kFaceColourAt = 12;
constexpr size_t kEdgeWidthAt = 20;
constexpr size_t kFontSizeAt = 32;
constexpr size_t kEdgeColourAt = 40;
constexpr uint32_t kWidestEdge = 16;
constexpr uint32_t kPlainFontSize = 45;
constexpr uint32_t kLargestFontSize = 200;
constexpr uint32_t kPlainFaceColour = 0xEB8080FF;

uint32_t styleWord(const TitleStyle *style, size_t offset)
{
    const uint8_t *b = style->bytes + offset;
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Code points of a 16-bit character string; a lone surrogate becomes U+FFFD.
std::u32string decode(const uint16_t *text)
{
    std::u32string out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            out.push_back(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(unit);
        }
    }
    return out;
}

std::string utf8(const std::u32string &text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

struct FontFile {
    std::string path;
    int index = 0;
};

// The family name is added as it stands, not parsed, so a ':' in a name means nothing.
bool findFont(const uint16_t *name, FontFile &font)
{
    FcPattern *pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    const std::string family = name ? utf8(decode(name)) : std::string();
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr)
        return false;
    FcChar8 *file = nullptr;
    bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (found) {
        font.path = reinterpret_cast<const char *>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &font.index) != FcResultMatch)
            font.index = 0;
    }
    FcPatternDestroy(match);
    return found;
}

struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

// Glyphs and their pen positions along one line, in 26.6 pixels, unhinted so that the
// line's length is proportional to the em size; with the box of the outlines' control points,
// which holds all ink (x from the line's start, y up from the baseline).
struct Line {
    std::vector<FT_UInt> glyphs;
    std::vector<FT_Pos> pens;
    FT_Pos length = 0;
    FT_BBox ink{0, 0, 0, 0};
};

bool layOut(FT_Face face, const std::u32string &text, Line &line)
{
    const bool kerning = FT_HAS_KERNING(face);
    FT_UInt previous = 0;
    for (char32_t c : text) {
        FT_UInt glyph = FT_Get_Char_Index(face, c);
        if (kerning && previous != 0) {
            FT_Vector delta;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNSCALED, &delta) == 0)
                line.length += FT_MulFix(delta.x, face->size->metrics.x_scale);
        }
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return false;
        if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_BBox box;
            FT_Outline_Get_CBox(&face->glyph->outline, &box);
            line.ink.xMin = std::min(line.ink.xMin, line.length + box.xMin);
            line.ink.xMax = std::max(line.ink.xMax, line.length + box.xMax);
            line.ink.yMin = std::min(line.ink.yMin, box.yMin);
            line.ink.yMax = std::max(line.ink.yMax, box.yMax);
        }
        line.glyphs.push_back(glyph);
        line.pens.push_back(line.length);
        line.length += face->glyph->advance.x;
        previous = glyph;
    }
    return true;
}

// Coverage of the glyphs, each placed at its pen position to the sub-pixel.
bool rasterise(FT_Face face, const Line &line, int32_t left, int32_t baseline, cv::Mat &coverage)
{
    for (size_t i = 0; i < line.glyphs.size(); ++i) {
        if (FT_Load_Glyph(face, line.glyphs[i], FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return false;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            continue;
        FT_Outline_Translate(&slot->outline, line.pens[i] & 63, 0);
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_Bitmap &bitmap = slot->bitmap;
        const int32_t x0 = left + int32_t(line.pens[i] >> 6) + slot->bitmap_left;
        const int32_t y0 = baseline - slot->bitmap_top;
        for (int32_t row = 0; row < int32_t(bitmap.rows); ++row) {
            const int32_t y = y0 + row;
            if (y < 0 || y >= coverage.rows)
                continue;
            const uint8_t *from = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
            uint8_t *to = coverage.ptr<uint8_t>(y);
            for (int32_t col = 0; col < int32_t(bitmap.width); ++col) {
                const int32_t x = x0 + col;
                if (x >= 0 && x < coverage.cols)
                    to[x] = std::max(to[x], from[col]);
            }
        }
    }
    return true;
}

uint32_t channel(uint32_t yuva, int shift)
{
    return (yuva >> shift) & 0xFF;
}

// Face over edge, each weighted by its coverage and its colour's key. Where neither covers,
// the key is 0 and the colour the edge's, so a scaled image has no fringe of another colour.
void compose(const cv::Mat &face, const cv::Mat &edge, uint32_t faceColour, uint32_t edgeColour,
             HostImage *image)
{
    auto *out = static_cast<uint32_t *>(image->pixels);
    const uint32_t faceKey = channel(faceColour, 0);
    const uint32_t edgeKey = channel(edgeColour, 0);
    const uint32_t bare = edgeColour & 0xFFFFFF00u;
    for (int32_t y = 0; y < face.rows; ++y) {
        const uint8_t *f = face.ptr<uint8_t>(y);
        const uint8_t *e = edge.empty() ? nullptr : edge.ptr<uint8_t>(y);
        for (int32_t x = 0; x < face.cols; ++x) {
            // Weights in 1/65025.
            const uint32_t wf = f[x] * faceKey;
            const uint32_t we = e ? e[x] * edgeKey * (65025 - wf) / 65025 : 0;
            const uint32_t total = wf + we;
            if (total == 0) {
                *out++ = bare;
                continue;
            }
            uint32_t pixel = (total + 127) / 255;
            for (int shift = 8; shift <= 24; shift += 8) {
                const uint32_t c = (channel(faceColour, shift) * wf + channel(edgeColour, shift) * we
                                    + total / 2) / total;
                pixel |= c << shift;
            }
            *out++ = pixel;
        }
    }
}

// The text as an image; with `measured` only the image's size, no image.
HostImage *renderText(const TextImageRequest &request, cv::Size *measured = nullptr);

// A number of pixels with one decimal.
std::string pixels(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Refuses a text too small to draw, saying why in words: the text, the box it would fill at
// that size (its box at 100 % scaled) and the height its letters would have. A text refused
// alike before is not said again: a render asks for it at every field.
void refuseTooSmall(const TextImageRequest &request, const std::u32string &text, double emPixels)
{
    constexpr size_t kShownCharacters = 40;
    std::string words = "to draw the title text \"" + utf8(text.substr(0, kShownCharacters)) +
                        (text.size() > kShownCharacters ? "...\" (" : "\" (") +
                        std::to_string(text.size()) + " characters) at " +
                        std::to_string(request.percent) + " % of its size: ";
    TextImageRequest full = request;
    full.percent = 100;
    cv::Size size;
    renderText(full, &size);
    if (!size.empty())
        words += pixels(size.width * request.percent / 100.0) + " x " +
                 pixels(size.height * request.percent / 100.0) + " pixels, ";
    words += "its letters " + pixels(emPixels) + " pixels high; a text under 1 pixel high is "
             "not drawn";
    World &w = world();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        if (w.titleRefusalSaid == words)
            return;
        w.titleRefusalSaid = words;
    }
    refuse(words);
}

HostImage *renderText(const TextImageRequest &request, cv::Size *measured)
{
    if (request.text == nullptr)
        return nullptr;
    const std::u32string text = decode(request.text);
    if (text.empty())
        return nullptr;
    const TitleStyle *style = request.style;
    uint32_t fontSize = style ? std::min(styleWord(style, kFontSizeAt), kLargestFontSize) : 0;
    if (fontSize == 0)
        fontSize = kPlainFontSize;
    // In 26.6 pixels: the em size follows the percentage without rounding to whole pixels.
    const int64_t em26 = int64_t(fontSize) * 64 * std::max(request.percent, 0) / 100;
    if (em26 < 64) {
        refuseTooSmall(request, text, em26 / 64.0);
        return nullptr;
    }
    if (em26 > int64_t(kLargestSide) * 64)
        return nullptr;
    const double emPixels = em26 / 64.0;

    FontFile file;
    if (!findFont(request.font, file))
        return nullptr;
    FreeTypeFace ft;
    if (FT_Init_FreeType(&ft.library) != 0
        || FT_New_Face(ft.library, file.path.c_str(), file.index, &ft.face) != 0
        || FT_Set_Char_Size(ft.face, 0, FT_F26Dot6(em26), 72, 72) != 0)
        return nullptr;

    Line line;
    if (!layOut(ft.face, text, line))
        return nullptr;
    const uint32_t faceColour = style ? styleWord(style, kFaceColourAt) : kPlainFaceColour;
    const uint32_t edgeColour = style ? styleWord(style, kEdgeColourAt) : 0;
    const uint32_t edgeUnits = style ? std::min(styleWord(style, kEdgeWidthAt), kWidestEdge) : 0;
    const double edgeExact = edgeUnits * emPixels / 32.0;
    int32_t edge = int32_t(std::lround(edgeExact));
    if (edgeUnits > 0 && edge == 0)
        edge = 1;

    // The line from its start to its advance and from ascender to descender, widened to any
    // ink, padded by the edge and a clear 1/16 em, all in proportion to the em size so that
    // the image grows in step with the percentage. Small sizes get at least one clear pixel
    // past the edge, so the key is 0 all round.
    const FT_Size_Metrics &metrics = ft.face->size->metrics;
    const double pad = edgeExact + emPixels / 16.0;
    const int64_t inkLeft = line.ink.xMin >> 6, inkRight = (line.ink.xMax + 63) >> 6;
    const int64_t inkTop = (line.ink.yMax + 63) >> 6, inkBottom = line.ink.yMin >> 6;
    const int64_t left = std::min(int64_t(std::floor(std::min<FT_Pos>(0, line.ink.xMin) / 64.0 - pad)),
                                  inkLeft - edge - 1);
    const int64_t right = std::max(int64_t(std::ceil(std::max(line.length, line.ink.xMax) / 64.0 + pad)),
                                   inkRight + edge + 1);
    const int64_t top = std::max(int64_t(std::ceil(std::max(metrics.ascender, line.ink.yMax) / 64.0 + pad)),
                                 inkTop + edge + 1);
    const int64_t bottom = std::min(int64_t(std::floor(std::min(metrics.descender, line.ink.yMin) / 64.0 - pad)),
                                    inkBottom - edge - 1);
    const int64_t width = right - left;
    const int64_t height = top - bottom;
    if (width > kLargestSide || height > kLargestSide)
        return nullptr;
    if (measured != nullptr) {
        *measured = cv::Size(int(width), int(height));
        return nullptr;
    }

    cv::Mat coverage(int(height), int(width), CV_8UC1, cv::Scalar(0));
    if (!rasterise(ft.face, line, int32_t(-left), int32_t(top), coverage))
        return nullptr;
    const cv::Mat grown = edgeCoverage(coverage, edge);

    HostImage *image = newImage(int32_t(width), int32_t(height), KV_PIXEL_YUVA, PixelStart::Unset);
    if (image == nullptr)
        return nullptr;
    compose(coverage, grown, faceColour, edgeColour, image);
    return image;
}

} // namespace

HostImage *ttTextImageStyle(TextImageRequest *request)
{
    trace("ttTextImageStyle", {request ? request->percent : 0});
    World &w = world();
    {
        std::lock_guard<std::mutex> guard(w.lock);
        ++w.textRenders;
    }
    return request ? renderText(*request) : nullptr;
}

TitleStyle *ttAllocSaveStyle(void)
{
    trace("ttAllocSaveStyle", {});
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    if (w.titleStylesFail)
        return nullptr;
    auto *style = static_cast<TitleStyle *>(std::calloc(1, sizeof(TitleStyle)));
    if (style)
        ++w.liveTitleStyles;
    return style;
}

void ttFreeSaveStyle(TitleStyle *style)
{
    trace("ttFreeSaveStyle", {});
    if (style == nullptr)
        return;
    std::free(style);
    World &w = world();
    std::lock_guard<std::mutex> guard(w.lock);
    --w.liveTitleStyles;
}
