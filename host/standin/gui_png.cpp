// A small PNG writer for screenshots. OpenCV's image writer would start its codec registry
// and thread pool inside the host, which the thread checker of the dialog tests reports;
// this one needs nothing but the C++ library. Rows are filtered with "Up" and compressed
// with fixed Huffman codes and runs (distance-1 matches), which is plenty for screens.
#include "gui_world.h"
#include "whole_file.h"

#include <array>

namespace standin {

namespace {

// Bits gather in acc_ and leave as a byte once eight are there, so fill_ is 0 to 7 between calls.
// The vector is held by reference: it must outlive the writer, and bytes may be pushed to it
// directly just before the first bit or after finish().
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t> &out) : out_(out) {}
    // LSB first, as deflate packs its fields.
    void bits(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i) {
            acc_ |= ((value >> i) & 1u) << fill_;
            if (++fill_ == 8)
                flush();
        }
    }
    // Huffman codes go most significant bit first.
    void code(uint32_t value, int length)
    {
        // Sending single bits from the top down turns round the order that bits() uses: value 6 in
        // three bits goes out as 1, 1, 0, where bits(6, 3) would send 0, 1, 1.
        for (int i = length - 1; i >= 0; --i)
            bits((value >> i) & 1u, 1);
    }
    // Pads a started byte with zero bits; on a byte boundary nothing is added.
    void finish()
    {
        if (fill_)
            flush();
    }

private:
    void flush()
    {
        out_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        fill_ = 0;
    }
    std::vector<uint8_t> &out_;
    uint32_t acc_ = 0;
    int fill_ = 0;
};

// Takes symbols 0 to 287 and picks code and length by range: byte 65 becomes 0x71 in 8 bits, byte
// 200 becomes 0x1C8 in 9, and the end mark 256 is seven zero bits.
void literalOrLength(BitWriter &w, int symbol)
{
    if (symbol < 144)
        w.code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.code(symbol - 256, 7);
    else
        w.code(0xC0 + symbol - 280, 8);
}

// The length must be 3 to 258; a smaller one would take the search below the start of the table.
// Length 20 stops at base 19 (i = 12), so symbol 269 goes out, then the remainder 1 in two extra
// bits.
void match(BitWriter &w, int length)
{
    static constexpr int base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int i = 28;
    while (base[i] > length)
        --i;
    literalOrLength(w, 257 + i);
    w.bits(static_cast<uint32_t>(length - base[i]), extra[i]);
    w.code(0, 5); // distance code 0: distance 1
}

std::vector<uint8_t> deflateFixed(const std::vector<uint8_t> &data)
{
    std::vector<uint8_t> out = {0x78, 0x01};
    BitWriter w(out);
    w.bits(1, 1); // final block
    w.bits(1, 2); // fixed Huffman codes
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 0;
        // The first byte has nothing before it to repeat and is always a literal. Five equal bytes
        // at the start become one literal and a match of 4; 258 is the longest match deflate can
        // express, so a longer run is split.
        if (i > 0)
            while (run < 258 && i + run < data.size() && data[i + run] == data[i - 1])
                ++run;
        if (run >= 3) {
            match(w, static_cast<int>(run));
            i += run;
        } else {
            literalOrLength(w, data[i]);
            ++i;
        }
    }
    literalOrLength(w, 256);
    // The checksum has to start on a byte boundary, so the last bits are padded out first.
    w.finish();
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        // Reducing at each byte keeps both sums below 65521, so they fit the two 16-bit halves of
        // the result.
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const uint32_t adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(adler >> shift));
    return out;
}

// Pass 0 to start, or the result for the preceding bytes to continue; the complement on entry
// undoes the one on return.
uint32_t crc32(const uint8_t *data, size_t size, uint32_t crc)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void bigEndian(std::vector<uint8_t> &out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void chunk(std::vector<uint8_t> &file, const char *type, const std::vector<uint8_t> &body)
{
    bigEndian(file, static_cast<uint32_t>(body.size()));
    // Taken after the length field, because the CRC covers the type and the body but not the
    // length.
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), body.begin(), body.end());
    bigEndian(file, crc32(&file[start], file.size() - start, 0));
}

} // namespace

bool writePng(const std::string &path, int32_t width, int32_t height,
              const std::vector<uint8_t> &rgb, std::string *why)
{
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        if (why != nullptr)
            *why = "no picture of the screen";
        return false;
    }
    const size_t stride = static_cast<size_t>(width) * 3;
    std::vector<uint8_t> filtered;
    filtered.reserve((stride + 1) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = &rgb[static_cast<size_t>(y) * stride];
        filtered.push_back(2); // Up: each byte minus the one above it
        // The row above is read from the unfiltered picture, and the first row counts as having
        // zeros above it. Differences wrap modulo 256: 10 below 12 is stored as 254. Rows that
        // repeat turn into zeros, which the run search then shortens.
        for (size_t x = 0; x < stride; ++x)
            filtered.push_back(static_cast<uint8_t>(row[x] - (y ? row[x - stride] : 0)));
    }
    std::vector<uint8_t> header;
    bigEndian(header, static_cast<uint32_t>(width));
    bigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, no interlace

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", deflateFixed(filtered));
    chunk(file, "IEND", {});

    std::string failure;
    if (writeFileWhole(path, file.data(), file.size(), failure))
        return true;
    if (why != nullptr)
        *why = failure;
    return false;
}

} // namespace standin
