// The clip store: clips streamed from video or image files or made by the generators of test
// clips, their frames always at the project's frame size and with key 255.
#include "clip_stream.h"
#include "progress_line.h"
#include "world.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <numbers>
#include <string_view>

namespace standin {

namespace {

constexpr int32_t kGeneratedFrames = 50;
// Objects are squares of 2 * kHalfSide + 1 pixels centred on their position, larger than the
// default 100 x 100 tracking areas: with no still background inside the area, a MIL tracker
// follows them within a pixel or two.
constexpr int32_t kHalfSide = 64;
// The 129 pixel side gives 26 cells, the last one 4 pixels wide.
constexpr int32_t kCell = 5;   // texture cell in pixels

// Motion of one object: x(i) = x0 + round(ax sin(2 pi i / px)), likewise y; at most about
// 2.5 pixels per frame, and every object starts at its place on frame 0.
struct Motion {
    // Amplitudes are in pixels and periods in frames; a negative amplitude makes the object set
    // off to the left or upwards.
    double ax, px, ay, py;
};

struct Generator {
    std::string_view name;
    int32_t objects;
    Motion motion[4];
};

constexpr Generator kGenerators[] = {
    {"markers", 4, {{16, 40, 10, 56}, {-12, 48, 14, 36}, {14, 36, -12, 44}, {-18, 52, -10, 40}}},
    {"square", 1, {{20, 50, 12, 42}}},
};

// The "gen:" prefix is optional here, so a full clip source and a bare generator name both work.
// Null means no such generator.
const Generator *findGenerator(std::string_view name)
{
    if (name.starts_with("gen:"))
        name.remove_prefix(4);
    for (const Generator &g : kGenerators)
        if (g.name == name)
            return &g;
    return nullptr;
}

int32_t evenUp(int32_t v)
{
    return v + (v & 1);
}

// Where object k sits on frame 0: the thirds of the frame for the markers (rounded up to
// even, as the default tracking areas are), the centre for the square.
void startOf(const Generator &g, int32_t k, int32_t width, int32_t height, int32_t *x, int32_t *y)
{
    if (g.objects == 1) {
        *x = evenUp(width / 2);
        *y = evenUp(height / 2);
        return;
    }
    *x = evenUp((1 + k % 2) * (width / 3));
    *y = evenUp((1 + k / 2) * (height / 3));
}

// The position follows from the index alone, so frames can be made in any order. Marker 0 in a 720
// x 576 frame starts at (240, 192); on frame 10 a quarter of its 40 frame period adds 16 to x, and
// round(10 sin(2 pi 10 / 56)) adds 9 to y, giving (256, 201).
void centreOf(const Generator &g, int32_t k, int32_t index, int32_t width, int32_t height,
              int32_t *x, int32_t *y)
{
    startOf(g, k, width, height, x, y);
    const Motion &m = g.motion[k];
    double turn = 2 * std::numbers::pi * index;
    *x += static_cast<int32_t>(std::lround(m.ax * std::sin(turn / m.px)));
    *y += static_cast<int32_t>(std::lround(m.ay * std::sin(turn / m.py)));
}

// Keeps no state, so a cell has the same brightness on each frame and a tracker sees a constant
// texture. The unsigned products wrap by design.
uint32_t hash(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

// Blocks of random brightness in the object's own tint, with a dark rim.
uint32_t objectPixel(int32_t k, int32_t u, int32_t v)
{
    static constexpr uint8_t kTint[4][3] = {
        {255, 200, 150}, {150, 255, 180}, {170, 190, 255}, {255, 240, 140}};
    int32_t side = 2 * kHalfSide + 1;
    if (u < 3 || v < 3 || u >= side - 3 || v >= side - 3)
        return rgbToYuva(20, 20, 20, 255);
    // The column is shifted above the row, which stays below 256; without the shift, cells (2, 3)
    // and (3, 2) would get the same hash.
    uint32_t h = hash(static_cast<uint32_t>(k) * 0x9E3779B9u ^
                      static_cast<uint32_t>(u / kCell) << 8 ^ static_cast<uint32_t>(v / kCell));
    // Ranges from 25 to 255, so the tinted products divided by 255 still fit a byte: level 140
    // with tint 150 gives 82.
    uint32_t level = 25 + h % 231;
    const uint8_t *tint = kTint[k % 4];
    return rgbToYuva(static_cast<uint8_t>(level * tint[0] / 255),
                     static_cast<uint8_t>(level * tint[1] / 255),
                     static_cast<uint8_t>(level * tint[2] / 255), 255);
}

} // namespace

// The caller provides room for width * height pixels. On false the buffer is left untouched.
bool generateFrame(const std::string &name, int32_t index, int32_t width, int32_t height,
                   uint32_t *pixels)
{
    const Generator *g = findGenerator(name);
    if (!g || width <= 0 || height <= 0)
        return false;
    // A smooth, featureless background, so that a tracker only finds the objects.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t green = static_cast<uint8_t>(70 + 40 * y / height);
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * width + x] =
                rgbToYuva(static_cast<uint8_t>(60 + 50 * x / width), green, 95, 255);
    }
    // Objects are painted in order, so where two overlap the later one covers the earlier.
    for (int32_t k = 0; k < g->objects; ++k) {
        int32_t cx, cy;
        centreOf(*g, k, index, width, height, &cx, &cy);
        // Clipping changes the loop bounds but not the texture origin: with cx 40, x0 is 0 and the
        // first column drawn is texture column 24. An object wholly outside the frame gives an
        // empty range.
        int32_t x0 = std::max(cx - kHalfSide, 0), x1 = std::min(cx + kHalfSide, width - 1);
        int32_t y0 = std::max(cy - kHalfSide, 0), y1 = std::min(cy + kHalfSide, height - 1);
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                pixels[static_cast<size_t>(y) * width + x] =
                    objectPixel(k, x - cx + kHalfSide, y - cy + kHalfSide);
    }
    return true;
}

// Shares centreOf with generateFrame, so the answer is the exact whole pixel the object is drawn
// around, even where the frame edge cuts it off.
bool generatedCentre(const std::string &name, int32_t index, int32_t width, int32_t height,
                     int32_t k, double *x, double *y)
{
    const Generator *g = findGenerator(name);
    if (!g || k < 0 || k >= g->objects)
        return false;
    int32_t cx, cy;
    centreOf(*g, k, index, width, height, &cx, &cy);
    *x = cx;
    *y = cy;
    return true;
}

// The clips, streams and store change only after the checks have passed, so a refused source
// leaves an existing clip of the same id in place.
bool addClip(uint32_t id, const std::string &source, int32_t frames, std::string *why)
{
    World &w = world();
    std::string reason;
    auto stream = std::make_shared<ClipStream>();
    if (source.starts_with("gen:")) {
        stream->kind = ClipStream::Generated;
        stream->source = source;
        stream->frames = frames > 0 ? frames : kGeneratedFrames;
        if (!findGenerator(source))
            reason = "no generator of that name (gen:markers, gen:square)";
    } else if (openFileStream(*stream, source, &reason)) {
        if (!stream->video.rateSaid.empty())
            sayClipNote("'" + source + "' " + stream->video.rateSaid);
        // A still can be repeated to any length, but a video can only be shortened: of 100 frames,
        // a request for 40 gives 40, while 250 or 0 gives 100.
        if (stream->kind == ClipStream::Still)
            stream->frames = frames > 0 ? frames : 1;
        else if (frames > stream->frames)
            sayClipNote("clip " + std::to_string(id) + ": '" + source + "' has " +
                        std::to_string(stream->frames) + " frames, fewer than the " +
                        std::to_string(frames) + " asked for; the clip ends there");
        else if (frames > 0)
            stream->frames = frames;
    }
    if (reason.empty() && stream->frames > clipStoreRoom())
        reason = std::to_string(stream->frames) + " frames, more than the clip store has room "
                 "for (" + std::to_string(clipStoreRoom()) + " frames)";
    if (!reason.empty()) {
        if (why)
            *why = reason;
        return false;
    }

    ClipRecord clip;
    clip.id = id;
    clip.source = source;
    clip.trimmedLength = stream->frames;
    // Read before the store grows: with 50 frames already there, a 30 frame clip starts at 50 and
    // the store becomes 80 long.
    clip.firstOffset = static_cast<int32_t>(w.store.size());
    stream->firstOffset = clip.firstOffset;
    w.store.resize(w.store.size() + size_t(stream->frames));
    // The move empties the local pointer, so the uses of stream->frames have to stay above it.
    w.streams.push_back(std::move(stream));
    // Replaces a clip of the same id. Its store slots and stream remain, so offsets handed out
    // earlier do not shift, and clipStoreRoom still counts those slots.
    std::erase_if(w.clips, [id](const ClipRecord &c) { return c.id == id; });
    w.clips.push_back(std::move(clip));
    return true;
}

int64_t clipStoreRoom()
{
    return kClipStoreFrames - int64_t(world().store.size());
}

// Unlike in addClip, the reason pointer must not be null, as it is written without a check.
bool probeFrameSize(const std::string &source, int32_t *width, int32_t *height, std::string *why)
{
    if (source.starts_with("gen:")) {
        *why = "a generated clip takes the project's size";
        return false;
    }
    ClipStream stream;
    if (!openFileStream(stream, source, why))
        return false;
    // Opening a video has already decoded its first frame, so the size is available without
    // another read.
    const cv::Mat &picture = stream.kind == ClipStream::Still ? stream.still : stream.decoded;
    *width = picture.cols;
    *height = picture.rows;
    return true;
}

double clipFrameRate(uint32_t id)
{
    World &w = world();
    // Clip and stream are paired by their first offset. A stream without frames would share its
    // offset with the next clip added, hence the test for frames.
    for (const ClipRecord &clip : w.clips)
        if (clip.id == id)
            for (const auto &stream : w.streams)
                if (stream->firstOffset == clip.firstOffset && stream->frames > 0)
                    return stream->frameRate;
    return 25.0;
}

// The pointer may lead into a stream's frame cache, so the caller keeps `held` alive for as long
// as it reads the pixels.
const uint32_t *storeFramePixels(World &w, int32_t offset, std::unique_lock<std::mutex> &held)
{
    const int32_t width = w.frameWidth;
    const int32_t height = 2 * w.linesPerField;
    if (offset < 0 || size_t(offset) >= w.store.size() || width <= 0 || height <= 0)
        return nullptr;
    const std::vector<uint32_t> &kept = w.store[size_t(offset)].pixels;
    // Pixels held in the store itself take precedence over the stream; they are refused when their
    // count does not match the present frame size.
    if (!kept.empty())
        return kept.size() == size_t(width) * size_t(height) ? kept.data() : nullptr;
    for (const auto &stream : w.streams) {
        if (offset < stream->firstOffset || offset >= stream->firstOffset + stream->frames)
            continue;
        // Locked before streamFrame, which changes the cache and may reuse the slot of an earlier
        // frame, and handed to the caller still locked.
        held = std::unique_lock<std::mutex>(stream->lock);
        const std::vector<uint32_t> *pixels =
            streamFrame(*stream, offset - stream->firstOffset, width, height, w.pixelAspect);
        return pixels ? pixels->data() : nullptr;
    }
    return nullptr;
}

bool copyStoreFrame(int32_t offset, std::vector<uint32_t> &pixels)
{
    World &w = world();
    std::unique_lock<std::mutex> held;
    const uint32_t *frame = storeFramePixels(w, offset, held);
    if (!frame)
        return false;
    // Copied while `held` still has the lock, so the caller's vector is independent of the cache
    // afterwards.
    pixels.assign(frame, frame + size_t(w.frameWidth) * 2 * w.linesPerField);
    return true;
}

void sayClipNote(const std::string &note)
{
    World &w = world();
    // This mutex is not recursive and decoding a frame can end up here, so code that already holds
    // w.lock must not ask a stream for a frame or add a note.
    std::lock_guard<std::mutex> guard(w.lock);
    w.clipNotes.push_back(note);
    if (w.clipNotesOnStderr)
        sayOnStderr("clip store: " + note);
}

} // namespace standin
