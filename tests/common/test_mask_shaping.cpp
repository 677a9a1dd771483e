#include "mask_shaping.h"

#include "mask_fixture.h"

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <unistd.h>

using namespace masktest;

namespace {

namespace fs = std::filesystem;

class MaskShaping : public MaskTest {};

TEST_F(MaskShaping, FaintKeysBecomeZeroAndTheRestStays)
{
    // The cut lies between 9 and 10: 0xAABBCC09 loses its key while 0xAABBCC0A keeps it. The three
    // colour bytes must survive even where the key is cleared.
    Image image = yuvaImage(9, 1, {0xAABBCC09, 0xAABBCC0A, 0x11223300, 0x112233FF, 0x44556601,
                                   0x778899F0, 0x01020303, 0x0405060B, 0x11111109});
    clearFaintAlpha(image.get());
    EXPECT_EQ(pixelsOf(image.get()),
              (std::vector<uint32_t>{0xAABBCC00, 0xAABBCC0A, 0x11223300, 0x112233FF, 0x44556600,
                                     0x778899F0, 0x01020300, 0x0405060B, 0x11111100}));
}

TEST_F(MaskShaping, MaskOfThePatchSizeLimitsEveryKey)
{
    // The smaller of key and mask byte wins, so a mask can lower a key but not raise it: key 0xC8
    // (200) under 100 becomes 0x64, key 0x80 (128) under 200 stays, and key 0 under 255 stays 0.
    Image patch = yuvaImage(2, 2, {0x102030FF, 0x40506080, 0x708090C8, 0xA0B0C000});
    Image mask = maskImage(2, 2, {255, 200, 100, 255});
    Image out(applyMaskToAlpha(patch.release(), mask.get()));
    ASSERT_EQ(out->width, 2);
    ASSERT_EQ(out->type, uint32_t(KV_PIXEL_YUVA));
    EXPECT_EQ(pixelsOf(out.get()),
              (std::vector<uint32_t>{0x102030FF, 0x40506080, 0x70809064, 0xA0B0C000}));
    EXPECT_EQ(standin::liveImages(), 2); // the patch was freed, the mask is still the caller's
}

TEST_F(MaskShaping, LargerMaskCentresThePatchOnTransparentBlack)
{
    struct Case {
        int maskWidth, maskHeight, x, y;
    };
    // A feathered mask is 2r larger each way: the patch lands at (r, r); an odd surplus
    // truncates.
    for (const Case &c : {Case{6, 6, 2, 2}, Case{5, 3, 1, 0}, Case{2, 7, 0, 2}}) {
        // A mask of 255 leaves the keys as they are, so a mismatch here points to placement. For
        // the 5x3 mask the surplus of 3 columns and 1 row gives the offset (3 / 2, 1 / 2) = (1,
        // 0).
        Image patch = yuvaImage(2, 2, {0x11111180, 0x222222FF, 0x33333340, 0x44444410});
        Image mask = maskImage(c.maskWidth, c.maskHeight,
                               std::vector<uint8_t>(size_t(c.maskWidth) * c.maskHeight, 255));
        Image out(applyMaskToAlpha(patch.release(), mask.get()));
        ASSERT_EQ(out->width, c.maskWidth);
        ASSERT_EQ(out->height, c.maskHeight);
        // Pixels outside the patch stay transparent black although the mask is 255 there: the mask
        // limits keys and adds none.
        std::vector<uint32_t> want(size_t(c.maskWidth) * c.maskHeight, kTransparentBlack);
        want[size_t(c.y) * c.maskWidth + c.x] = 0x11111180;
        want[size_t(c.y) * c.maskWidth + c.x + 1] = 0x222222FF;
        want[size_t(c.y + 1) * c.maskWidth + c.x] = 0x33333340;
        want[size_t(c.y + 1) * c.maskWidth + c.x + 1] = 0x44444410;
        EXPECT_EQ(pixelsOf(out.get()), want) << c.maskWidth << "x" << c.maskHeight;
    }
}

TEST_F(MaskShaping, WidePatchOnAFeatheredMask)
{
    // Rows long enough for the four-pixel steps, and a mask 2r larger (r = 2).
    std::mt19937 random(5);
    // A width of 13 is three steps of four and one pixel over, so the end of a row is checked as
    // well as the steps.
    const int pw = 13, ph = 5, mw = 17, mh = 9;
    std::vector<uint32_t> pixels(pw * ph);
    std::vector<uint8_t> bytes(mw * mh);
    for (uint32_t &p : pixels)
        p = random();
    for (uint8_t &b : bytes)
        b = uint8_t(random());
    Image mask = maskImage(mw, mh, bytes);
    Image out(applyMaskToAlpha(yuvaImage(pw, ph, pixels).release(), mask.get()));
    const std::vector<uint32_t> got = pixelsOf(out.get());
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x) {
            // The loop runs in mask coordinates; taking off (17 - 13) / 2 = 2 and (9 - 5) / 2 = 2
            // gives the patch coordinates. The colour and key come from (j, i), but the mask byte
            // comes from (x, y).
            const int i = y - 2, j = x - 2;
            uint32_t want = kTransparentBlack;
            if (i >= 0 && i < ph && j >= 0 && j < pw) {
                const uint32_t p = pixels[i * pw + j];
                want = (p & 0xFFFFFF00u) | std::min<uint32_t>(p & 0xFF, bytes[y * mw + x]);
            }
            ASSERT_EQ(got[y * mw + x], want) << x << "," << y;
        }
}

TEST_F(MaskShaping, PatchIsReturnedUnchangedWhenNoResultCanBeMade)
{
    // A mask smaller than the patch (a feathering that could not be done leaves one), and a
    // result that cannot be allocated.
    for (bool smallMask : {true, false}) {
        // The journal lasts from one round to the next, so without this the single log line
        // expected below would be counted together with the earlier round's.
        standin::world().journal.clear();
        Image patch = yuvaImage(3, 3, std::vector<uint32_t>(9, 0x801010FF));
        HostImage *before = patch.get();
        Image mask = smallMask ? maskImage(2, 3, std::vector<uint8_t>(6, 0))
                               : maskImage(3, 3, std::vector<uint8_t>(9, 0));
        // Set once both inputs exist, so the allocation that fails is the one for the result. The
        // small mask needs no such help and leaves the value at 0.
        standin::world().failAllocAfter = smallMask ? 0 : 1;
        // The patch is handed over before the call and whatever comes back is owned again. On
        // failure that must be the same image, not freed, or the checks below would read released
        // memory.
        patch.reset(applyMaskToAlpha(patch.release(), mask.get()));
        EXPECT_EQ(patch.get(), before);
        EXPECT_EQ(pixelsOf(patch.get()), std::vector<uint32_t>(9, 0x801010FF));
        EXPECT_EQ(logLines(4), 1);
    }
}

TEST_F(MaskShaping, SoftnessIsLimitedByTheSmallerSide)
{
    struct Case {
        uint32_t softness;
        int16_t width, height;
        uint32_t want;
    };
    // The expected limits fit half the smaller side, rounded down, less 2: 100 gives 48, 6 gives
    // 1, and both 4 and 5 give 0. The softness itself is returned while it is not above the limit,
    // as 48 and 49 on 100 x 100 show.
    const std::vector<Case> cases = {
        {10, 100, 100, 10}, {48, 100, 100, 48}, {49, 100, 100, 48}, {50, 200, 100, 48},
        {50, 100, 201, 48}, {7, 6, 9, 1},       {5, 4, 10, 0},      {5, 5, 5, 0},
        // A smaller side of 2 or 3 gives the limit -1, which as an unsigned value limits
        // nothing.
        {7, 2, 10, 7},      {7, 30, 3, 7},      {0, 2, 2, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(limitSoftness(c.softness, c.width, c.height), c.want)
            << c.softness << " on " << c.width << "x" << c.height;
}

TEST_F(MaskShaping, SoftMaskKeepsItsSizeAndFadesOverTwiceTheSoftnessPlusOne)
{
    // The smaller side of 16 allows a softness up to 16 / 2 - 2 = 6, so 3 is used as given.
    Image mask = maskImage(20, 16, std::vector<uint8_t>(320, 255));
    SoftMask soft = softenMask(mask.release(), 3);
    Image out(soft.mask);
    ASSERT_EQ(soft.edge, SoftEdge::Softened);
    ASSERT_EQ(out->width, 20);
    ASSERT_EQ(out->height, 16);
    // Shrunk to 14 x 10 and feathered back with radius 3: the edge rises over 7 pixels.
    const std::vector<uint8_t> bytes = bytesOf(out.get());
    // Step k of the rise is 255 * k / 7 rounded down: 36, 72, 109, 145, 182, 218 and then 255. The
    // right end mirrors the left.
    const std::vector<uint8_t> want = {36,  72,  109, 145, 182, 218, 255, 255, 255, 255,
                                       255, 255, 255, 255, 218, 182, 145, 109, 72,  36};
    // Row 8 of 16 lies past the 7 rows that fade at the top and before the 7 at the bottom, so
    // only the sideways fade shows in it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8 * 20, bytes.begin() + 9 * 20), want);
    EXPECT_EQ(standin::liveImages(), 1);
}

TEST_F(MaskShaping, SoftMaskOutcomes)
{
    struct Case {
        const char *what;
        int width, height;
        uint32_t softness;
        int failAlloc;
        SoftEdge edge;
        int logged;
    };
    // The order of the checks shows in the sizes. A 5 x 40 mask is limited to 0 and stays hard; a
    // side of 3 sets no limit, and 2 * 2 = 4 is then wider than 3. On 2 x 2, softness 1 passes
    // that test, since 2 is not above 2, but shrinking leaves 0 x 0 pixels.
    const std::vector<Case> cases = {
        {"softness 0", 20, 20, 0, 0, SoftEdge::Hard, 0},
        {"limited to 0", 5, 40, 9, 0, SoftEdge::Hard, 0},
        {"twice the softness above a side", 3, 40, 2, 0, SoftEdge::TooWide, 0},
        {"no overflow of twice the softness", 2, 2, 0xFFFFFFFFu, 0, SoftEdge::TooWide, 0},
        {"nothing left to feather", 2, 2, 1, 0, SoftEdge::Failed, 1},
        {"small mask not made", 20, 20, 4, 1, SoftEdge::Failed, 1},
        {"feathering not done", 20, 20, 4, 2, SoftEdge::Failed, 2},
    };
    for (const Case &c : cases) {
        standin::world().journal.clear();
        Image mask = maskImage(c.width, c.height,
                               std::vector<uint8_t>(size_t(c.width) * c.height, 255));
        HostImage *before = mask.get();
        standin::world().failAllocAfter = c.failAlloc;
        const SoftMask soft = softenMask(mask.release(), c.softness);
        // Whatever the outcome, the caller owns the returned mask. In these cases it is the input
        // itself with its bytes untouched, and one live image means that no intermediate mask was
        // left behind.
        mask.reset(soft.mask);
        EXPECT_EQ(soft.edge, c.edge) << c.what;
        EXPECT_EQ(soft.mask, before) << c.what;
        EXPECT_EQ(bytesOf(mask.get()), std::vector<uint8_t>(size_t(c.width) * c.height, 255))
            << c.what;
        EXPECT_EQ(logLines(4), c.logged) << c.what;
        EXPECT_EQ(standin::liveImages(), 1) << c.what;
    }
}

TEST_F(MaskShaping, PatchKeysMakeTheMaskWithoutAMaskImage)
{
    Image patch = yuvaImage(5, 1, {0x10101000, 0x20202009, 0x303030FF, 0x40404080, 0x505050FC});
    // With the flag false the settings may be null. Keys are copied as they are: 9 stays 9,
    // although clearFaintAlpha would make it 0.
    Image mask(patchMask(patch.get(), false, nullptr));
    ASSERT_TRUE(mask);
    EXPECT_EQ(bytesOf(mask.get()), (std::vector<uint8_t>{0, 9, 255, 128, 252}));
}

// A home folder with mask pictures below it, made for one test.
class LoadMask : public MaskTest {
protected:
    fs::path home;

    // The process id and the test name keep the folders of tests running side by side apart.
    // KVHOME has to be set before a load, as the paths in the settings are relative to it.
    void SetUp() override
    {
        MaskTest::SetUp();
        home = fs::temp_directory_path() /
               ("kv_mask_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home / "masks");
        setenv("KVHOME", home.c_str(), 1);
    }
    // The variable is process-wide, so it is removed here lest a later test see a folder that is
    // gone.
    void TearDown() override
    {
        unsetenv("KVHOME");
        fs::remove_all(home);
        MaskTest::TearDown();
    }

    static MaskRequestSettings naming(const char *path)
    {
        // Zeroing the whole struct and copying at most one byte less than the array keeps the path
        // terminated; a longer path would be cut off.
        MaskRequestSettings settings{};
        settings.tag[0] = 'X';
        std::strncpy(settings.path, path, sizeof settings.path - 1);
        return settings;
    }
};

TEST_F(LoadMask, BytesFrom240BecomeOpaqueAndTheRestTransparent)
{
    cv::Mat picture(2, 3, CV_8UC1);
    const uint8_t values[] = {0, 239, 240, 255, 120, 241};
    // One copy fills both rows because a newly created matrix has no gaps between them. PNG is
    // lossless, so 239 and 240 reach the loader as distinct values.
    std::memcpy(picture.data, values, sizeof values);
    ASSERT_TRUE(cv::imwrite((home / "masks/steps.png").string(), picture));
    const MaskRequestSettings settings = naming("/masks/steps.png");
    Image mask(loadMaskImage(&settings, 3, 2));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->type, uint32_t(KV_PIXEL_MASK));
    EXPECT_EQ(bytesOf(mask.get()), (std::vector<uint8_t>{0, 0, 255, 255, 0, 255}));
}

TEST_F(LoadMask, PictureIsScaledToThePatchSize)
{
    // Left half bright, right half dark: scaled down, the halves stay.
    cv::Mat picture(40, 80, CV_8UC1, cv::Scalar(0));
    // Scaling 80 columns to 8 puts 10 source columns in each, so the edge at column 40 falls
    // exactly between the fourth and fifth and no mixed value arises.
    picture(cv::Rect(0, 0, 40, 40)).setTo(255);
    ASSERT_TRUE(cv::imwrite((home / "masks/halves.png").string(), picture));
    const MaskRequestSettings settings = naming("/masks/halves.png");
    Image mask(loadMaskImage(&settings, 8, 3));
    ASSERT_TRUE(mask);
    ASSERT_EQ(mask->width, 8);
    ASSERT_EQ(mask->height, 3);
    const std::vector<uint8_t> row = {255, 255, 255, 255, 0, 0, 0, 0};
    std::vector<uint8_t> want;
    for (int y = 0; y < 3; ++y)
        want.insert(want.end(), row.begin(), row.end());
    EXPECT_EQ(bytesOf(mask.get()), want);
}

TEST_F(LoadMask, MaskImageCutsThePatchKeys)
{
    // Left half bright: those bytes take the patch's keys, the right half stays 0.
    cv::Mat picture(2, 8, CV_8UC1, cv::Scalar(0));
    picture(cv::Rect(0, 0, 4, 2)).setTo(255);
    ASSERT_TRUE(cv::imwrite((home / "masks/left.png").string(), picture));
    const MaskRequestSettings settings = naming("/masks/left.png");
    std::vector<uint32_t> pixels(16);
    // The largest key is 15 * 16 + 7 = 247, which fits the low byte, so the colour bits stay
    // untouched. All keys differ, so a misplaced one would show.
    for (uint32_t i = 0; i < 16; ++i)
        pixels[i] = 0xEB808000u | (i * 16 + 7);
    Image patch = yuvaImage(8, 2, pixels);
    Image mask(patchMask(patch.get(), true, &settings));
    ASSERT_TRUE(mask);
    EXPECT_EQ(bytesOf(mask.get()), (std::vector<uint8_t>{7, 23, 39, 55, 0, 0, 0, 0,
                                                         135, 151, 167, 183, 0, 0, 0, 0}));
    // A picture that cannot be loaded gives no mask at all; the patch's own keys are not used in
    // its place.
    const MaskRequestSettings missing = naming("/masks/none.png");
    EXPECT_EQ(patchMask(patch.get(), true, &missing), nullptr);
}

TEST_F(LoadMask, NothingWhenThePictureOrTheMaskCannotBeHad)
{
    cv::Mat picture(4, 4, CV_8UC1, cv::Scalar(255));
    ASSERT_TRUE(cv::imwrite((home / "masks/white.png").string(), picture));
    struct Case {
        const char *what;
        const char *path;
        int failAlloc;
    };
    // The value 2 lets the load get past an earlier allocation before it fails. The live count of
    // 0 then shows that nothing made on the way is left over.
    for (const Case &c : {Case{"missing file", "/masks/none.png", 0},
                          Case{"no mask image", "/masks/white.png", 2}}) {
        standin::world().journal.clear();
        standin::world().failAllocAfter = c.failAlloc;
        const MaskRequestSettings settings = naming(c.path);
        EXPECT_EQ(loadMaskImage(&settings, 4, 4), nullptr) << c.what;
        EXPECT_EQ(logLines(4), 1) << c.what;
        EXPECT_EQ(standin::liveImages(), 0) << c.what;
    }
}

} // namespace
