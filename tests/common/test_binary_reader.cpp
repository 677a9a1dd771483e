#include "binary_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Read system calls this process has made so far (the kernel's count), -1 when unknown.
long readCalls()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

class BinaryReading : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = fs::temp_directory_path() /
               ("kv_reader_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        if (fd >= 0)
            ::close(fd);
        fs::remove(path);
    }

    BinaryReader open(const std::vector<uint8_t> &bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        return BinaryReader{fd, false};
    }

    fs::path path;
    int fd = -1;
};

// Little-endian u32 words 0, 1, 2, ... as bytes.
std::vector<uint8_t> counting(uint32_t words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < words; ++i)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(i >> (8 * b)));
    return bytes;
}

// Many small fields: each still comes whole and in order, fields that straddle a refill of
// the buffer included, and the file is read with a few large reads, not one per field.
TEST_F(BinaryReading, ManyFieldsComeInOrderWithFewSystemCalls)
{
    constexpr uint32_t kWords = 200000; // 800000 bytes
    std::vector<uint8_t> bytes = counting(kWords);
    bytes.push_back(0xAB); // an odd byte, so that the u32 fields straddle every refill
    bytes.insert(bytes.begin(), 0xCD);
    BinaryReader reader = open(bytes);
    const long before = readCalls();
    ASSERT_GE(before, 0) << "the kernel does not count read calls here";
    uint8_t first = 0;
    ASSERT_TRUE(readBytes(reader, &first, 1));
    EXPECT_EQ(first, 0xCD);
    uint32_t wrong = 0;
    for (uint32_t i = 0; i < kWords; ++i) {
        uint32_t value = 0;
        ASSERT_TRUE(readU32(reader, value)) << i;
        wrong += value != i;
    }
    EXPECT_EQ(wrong, 0u);
    uint16_t tail = 0;
    EXPECT_FALSE(readU16(reader, tail)); // one byte left: short
    EXPECT_EQ(tail, 0u);
    EXPECT_TRUE(reader.failed);
    const long calls = readCalls() - before;
    EXPECT_LT(calls, 100) << "read calls for " << kWords << " fields";
}

// Short reads at every kind of field and a large block read straight into the caller's
// memory; after a short read every later read fails, even when bytes are left.
TEST_F(BinaryReading, ShortReadsFailAndStayFailed)
{
    struct Case {
        const char *what;
        size_t fileBytes;
        bool (*read)(BinaryReader &);
        bool ok;
    };
    const std::vector<Case> cases = {
        {"u16 of 1 byte", 1, [](BinaryReader &r) { uint16_t v; return readU16(r, v); }, false},
        {"s16 of 2 bytes", 2, [](BinaryReader &r) { int16_t v; return readS16(r, v); }, true},
        {"s32 of 3 bytes", 3, [](BinaryReader &r) { int32_t v; return readS32(r, v); }, false},
        {"f64 of 7 bytes", 7, [](BinaryReader &r) { double v; return readF64(r, v); }, false},
        {"f64 of 8 bytes", 8, [](BinaryReader &r) { double v; return readF64(r, v); }, true},
        {"block of 100000 of 99999", 99999,
         [](BinaryReader &r) {
             std::vector<uint8_t> v(100000);
             return readBytes(r, v.data(), v.size());
         },
         false},
        {"block of 100000 of 100000", 100000,
         [](BinaryReader &r) {
             std::vector<uint8_t> v(100000);
             return readBytes(r, v.data(), v.size()) && v[99999] == uint8_t(99999 % 251);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes(c.fileBytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i % 251);
        BinaryReader reader = open(bytes);
        EXPECT_EQ(c.read(reader), c.ok);
        EXPECT_EQ(reader.failed, !c.ok);
        if (!c.ok) {
            uint8_t byte = 0;
            EXPECT_FALSE(readBytes(reader, &byte, 1));
        }
        ::close(fd);
        fd = -1;
    }
}

} // namespace
