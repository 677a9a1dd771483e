#include "mask_shaping.h"

#include "mask_fixture.h"

#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace masktest;

namespace {

namespace fs = std::filesystem;

class MaskShaping : public MaskTest {};

TEST_F(MaskShaping, FaintKeysBecomeZeroAndTheRestStays)
{
    Image image = yuvaImage(5, 1, {0xAABBCC09, 0xAABBCC0A, 0x11223300, 0x112233FF, 0x44556601});
    clearFaintAlpha(image.get());
    EXPECT_EQ(pixelsOf(image.get()),
              (std::vector<uint32_t>{0xAABBCC00, 0xAABBCC0A, 0x11223300, 0x112233FF, 0x44556600}));
}

TEST_F(MaskShaping, MaskOfThePatchSizeLimitsEveryKey)
{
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
        Image patch = yuvaImage(2, 2, {0x11111180, 0x222222FF, 0x33333340, 0x44444410});
        Image mask = maskImage(c.maskWidth, c.maskHeight,
                               std::vector<uint8_t>(size_t(c.maskWidth) * c.maskHeight, 255));
        Image out(applyMaskToAlpha(patch.release(), mask.get()));
        ASSERT_EQ(out->width, c.maskWidth);
        ASSERT_EQ(out->height, c.maskHeight);
        std::vector<uint32_t> want(size_t(c.maskWidth) * c.maskHeight, kTransparentBlack);
        want[size_t(c.y) * c.maskWidth + c.x] = 0x11111180;
        want[size_t(c.y) * c.maskWidth + c.x + 1] = 0x222222FF;
        want[size_t(c.y + 1) * c.maskWidth + c.x] = 0x33333340;
        want[size_t(c.y + 1) * c.maskWidth + c.x + 1] = 0x44444410;
        EXPECT_EQ(pixelsOf(out.get()), want) << c.maskWidth << "x" << c.maskHeight;
    }
}

TEST_F(MaskShaping, PatchIsReturnedUnchangedWhenNoResultCanBeMade)
{
    // A mask smaller than the patch (a feathering that could not be done leaves one), and a
    // result that cannot be allocated.
    for (bool smallMask : {true, false}) {
        standin::world().journal.clear();
        Image patch = yuvaImage(3, 3, std::vector<uint32_t>(9, 0x801010FF));
        HostImage *before = patch.get();
        Image mask = smallMask ? maskImage(2, 3, std::vector<uint8_t>(6, 0))
                               : maskImage(3, 3, std::vector<uint8_t>(9, 0));
        standin::world().failAllocAfter = smallMask ? 0 : 1;
        patch.reset(applyMaskToAlpha(patch.release(), mask.get()));
        EXPECT_EQ(patch.get(), before);
        EXPECT_EQ(pixelsOf(patch.get()), std::vector<uint32_t>(9, 0x801010FF));
        EXPECT_EQ(logLines(4), 1);
    }
}

// A home folder with mask pictures below it, made for one test.
class LoadMask : public MaskTest {
protected:
    fs::path home;

    void SetUp() override
    {
        MaskTest::SetUp();
        home = fs::temp_directory_path() /
               ("kv_mask_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home / "masks");
        setenv("KVHOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KVHOME");
        fs::remove_all(home);
        MaskTest::TearDown();
    }

    static MaskRequestSettings naming(const char *path)
    {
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

TEST_F(LoadMask, NothingWhenThePictureOrTheMaskCannotBeHad)
{
    cv::Mat picture(4, 4, CV_8UC1, cv::Scalar(255));
    ASSERT_TRUE(cv::imwrite((home / "masks/white.png").string(), picture));
    struct Case {
        const char *what;
        const char *path;
        int failAlloc;
    };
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
