/*
 * Runs txGetOpImage, which turns the path inside a MaskRequestSettings block into a mask image,
 * against real files in a temporary home folder. The fixture builds the folder tree and points
 * KVHOME at it; a test then fills a block through naming() and checks the returned pixels or a
 * null result. What the return value can't tell, such as how often a picture was decoded or why
 * one was refused, is read from standin::world(). Returned images sit in an owning pointer,
 * because TearDown expects none to be alive.
 */
#include <kvhost/kvfximage.h>
#include <kvhost/kvpicker.h>

#include "file_system_traps.h"
#include "world.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>
#include <algorithm>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Freer {
    void operator()(HostImage *image) const { opFreeImage(image); }
};
using Image = std::unique_ptr<HostImage, Freer>;

// A home folder with a picture below it, and one beside it that no block may reach.
class PickerLoader : public ::testing::Test {
protected:
    fs::path base;
    fs::path home;

    void SetUp() override
    {
        standin::resetWorld();
        // The process id and the test's name keep the folders of tests running at the same time
        // apart.
        base = fs::temp_directory_path() /
               ("kv_picker_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        home = base / "home";
        fs::create_directories(home / "pictures");
        // cv::Mat takes rows before columns, so this is 10 wide and 6 high: 60 bytes of 77.
        const cv::Mat grey(6, 10, CV_8UC1, cv::Scalar(77));
        ASSERT_TRUE(cv::imwrite((home / "pictures/grey.png").string(), grey));
        ASSERT_TRUE(cv::imwrite((base / "outside.png").string(), grey));
        setenv("KVHOME", home.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("KVHOME");
        fs::remove_all(base);
        // Images held by a test body are gone by now, since its locals are destroyed before
        // TearDown, so a count above zero is a leak.
        EXPECT_EQ(standin::liveImages(), 0);
        standin::resetWorld();
    }

    // The block on the heap at its exact size, so that a read past it is caught.
    static std::unique_ptr<MaskRequestSettings> naming(const std::string &path)
    {
        auto settings = std::make_unique<MaskRequestSettings>();
        settings->tag[0] = 'X';
        // The copy is capped at the field's size and adds no zero of its own. An 18-character path
        // such as "/pictures/grey.png" is ended by the zeros of the value-initialised block, while
        // a path of 64 or more fills the field and leaves it without an end, as some cases want.
        std::memcpy(settings->path, path.data(), std::min(path.size(), sizeof settings->path));
        return settings;
    }
};

TEST_F(PickerLoader, ReadsThePictureBelowTheHomeFolderAsAMask)
{
    auto settings = naming("/pictures/grey.png");
    Image image(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->type, uint32_t(KV_PIXEL_MASK));
    EXPECT_EQ(image->width, 10);
    EXPECT_EQ(image->height, 6);
    const auto *bytes = static_cast<const uint8_t *>(image->pixels);
    // Counting 60 consecutive bytes also requires the six rows to follow each other without
    // padding.
    EXPECT_EQ(std::count(bytes, bytes + 60, 77), 60);
}

TEST_F(PickerLoader, PictureIsDecodedOnceUntilItsFileChanges)
{
    auto settings = naming("/pictures/grey.png");
    // Each pass frees its image before the next one asks, so a single decode means the loader kept
    // the picture itself rather than sharing an image still in use.
    for (int i = 0; i < 3; ++i) {
        Image image(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0));
        ASSERT_TRUE(image);
        EXPECT_EQ(static_cast<const uint8_t *>(image->pixels)[0], 77);
    }
    EXPECT_EQ(standin::world().pictureDecodes, 1);
    // The new picture differs in size (4 x 3) as well as in brightness, so stale pixels or stale
    // dimensions would both show.
    const cv::Mat white(3, 4, CV_8UC1, cv::Scalar(255));
    ASSERT_TRUE(cv::imwrite((home / "pictures/grey.png").string(), white));
    Image image(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(static_cast<const uint8_t *>(image->pixels)[0], 255);
    EXPECT_EQ(standin::world().pictureDecodes, 2);
}

TEST_F(PickerLoader, PathFillingTheWholeFieldWithItsZeroLoads)
{
    // 63 characters and the terminating zero.
    const std::string folder = "/" + std::string(63 - 1 - 6, 'd');
    // The leading slash has to go, because joining an fs::path with an absolute path on the right
    // discards the left side, here home.
    fs::create_directories(home / folder.substr(1));
    ASSERT_TRUE(fs::copy_file(home / "pictures/grey.png", home / folder.substr(1) / "g.png"));
    // One slash, 56 times 'd' and the 6 characters of "/g.png" make 63, so the last byte of the
    // field stays zero.
    const std::string path = folder + "/g.png";
    ASSERT_EQ(path.size(), 63u);
    auto settings = naming(path);
    Image image(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0));
    EXPECT_TRUE(image);
}

TEST_F(PickerLoader, RefusesBlocksThatNameNothingBelowTheHomeFolder)
{
    // The link itself lies below home and only its target does not, so comparing the path as
    // written is not enough. The "up" link tests the same for a folder in the middle of a path.
    fs::create_symlink(base / "outside.png", home / "pictures/link.png");
    fs::create_symlink(base, home / "up");
    std::ofstream(home / "pictures/text.png") << "not a picture";
    // Pictures that a block could name if the loader read 64 bytes without their zero, or
    // stepped out of the home folder into a neighbour whose name starts the same.
    const std::string full = "/pictures/" + std::string(50, 'a') + ".png";
    ASSERT_EQ(full.size(), sizeof(MaskRequestSettings::path));
    ASSERT_TRUE(fs::copy_file(home / "pictures/grey.png", home / full.substr(1)));
    // Home followed by "-x/outside.png" spells this neighbour's path, and it begins with the same
    // characters as home. A prefix comparison that ignores the folder boundary would let it
    // through.
    fs::create_directories(base / "home-x");
    ASSERT_TRUE(fs::copy_file(base / "outside.png", base / "home-x/outside.png"));
    struct Case {
        const char *what;
        std::string path;
    };
    // The "out and back" path climbs from home/pictures to base, enters home again and climbs out
    // once more, ending at base/outside.png. Passing through home on the way must not count.
    const std::vector<Case> cases = {
        {"no terminating zero", full},
        {"empty", ""},
        {"missing", "/pictures/none.png"},
        {"a folder", "/pictures"},
        {"up and out", "/../outside.png"},
        {"out and back", "/pictures/../../home/pictures/../../outside.png"},
        {"beside the home folder", "-x/outside.png"},
        {"link to outside", "/pictures/link.png"},
        {"through a linked folder", "/up/outside.png"},
        {"not a picture", "/pictures/text.png"},
    };
    for (const Case &c : cases) {
        auto settings = naming(c.path);
        EXPECT_EQ(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0), nullptr) << c.what;
    }
    // This block names a picture that does load as a mask, so each refusal below comes from the
    // one thing changed: the pixel type, the missing block or the missing home folder.
    auto good = naming("/pictures/grey.png");
    EXPECT_EQ(txGetOpImage(good.get(), KV_PIXEL_YUVA, 0), nullptr) << "a 32-bit image";
    EXPECT_EQ(txGetOpImage(nullptr, KV_PIXEL_MASK, 0), nullptr) << "no block";
    unsetenv("KVHOME");
    EXPECT_EQ(txGetOpImage(good.get(), KV_PIXEL_MASK, 0), nullptr) << "no home folder";
}

// A FIFO named as the mask image, or reached through a link, gives no image at once: the
// loader never waits for a writer.
TEST_F(PickerLoader, AFifoIsNoPictureAndIsNotWaitedOn)
{
    // Opening a FIFO for reading normally blocks until a writer opens it, and no writer ever comes
    // here.
    ASSERT_EQ(mkfifo((home / "pictures/fifo.png").c_str(), 0600), 0);
    fs::create_symlink(home / "pictures/fifo.png", home / "pictures/to-fifo.png");
    kvtest::Deadline deadline(10);
    for (const char *path : {"/pictures/fifo.png", "/pictures/to-fifo.png"}) {
        auto settings = naming(path);
        EXPECT_EQ(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0), nullptr) << path;
    }
    EXPECT_LT(deadline.seconds(), 1.0);
    // Zero decodes shows that both names were turned away before the picture decoder was tried.
    EXPECT_EQ(standin::world().pictureDecodes, 0);
}

// The loader's refusal names the file and why it gives no image, for the failure the
// plug-in logs next.
TEST_F(PickerLoader, ARefusalNamesTheFileAndWhy)
{
    std::ofstream(home / "pictures/text.png") << "not a picture";
    ASSERT_EQ(mkfifo((home / "pictures/fifo.png").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::string refusal;
    };
    // The last case fills all 64 bytes, so the path has no end and the expected text leaves it out
    // instead of quoting it.
    const std::vector<Case> cases = {
        {"/pictures/none.png", "the image file '/pictures/none.png' (No such file or directory)"},
        {"/pictures", "the image file '/pictures' (a folder)"},
        {"/pictures/fifo.png", "the image file '/pictures/fifo.png' (a FIFO)"},
        {"/../outside.png", "the image file '/../outside.png' (it lies outside the home folder)"},
        {"/pictures/text.png", "the image file '/pictures/text.png' (not a picture that can be "
                               "read)"},
        {"", "the image file '' (no file is named)"},
        {std::string(sizeof(MaskRequestSettings::path), 'a'),
         "an image file (its path in the request block has no end)"},
    };
    for (const Case &c : cases) {
        standin::setActivity("");
        auto settings = naming(c.path);
        EXPECT_EQ(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0), nullptr) << c.path;
        EXPECT_EQ(standin::world().refusal, c.refusal);
    }
    // Removed only after the cases, which need a home folder. The loader has already worked with
    // one by then, so it must look at KVHOME again for this request.
    unsetenv("KVHOME");
    auto good = naming("/pictures/grey.png");
    EXPECT_EQ(txGetOpImage(good.get(), KV_PIXEL_MASK, 0), nullptr);
    EXPECT_EQ(standin::world().refusal, "the image file '/pictures/grey.png' (no home folder is "
                                        "set)");
}

TEST_F(PickerLoader, HomeFolderGetsTheDefaultMaskImage)
{
    standin::world().resourceDir = std::string(KV_SOURCE_DIR) + "/resources";
    ASSERT_TRUE(standin::installImagePool(home.string()));
    auto settings = naming("/imagepool/alpha/wemlo/oval_02.png");
    Image oval(txGetOpImage(settings.get(), KV_PIXEL_MASK, 0));
    ASSERT_TRUE(oval);
    // A bright oval on black: bright at the centre, black in the corners.
    const auto *bytes = static_cast<const uint8_t *>(oval->pixels);
    const int w = oval->width, h = oval->height;
    EXPECT_EQ(bytes[size_t(h / 2) * w + w / 2], 255);
    // On the middle row a tenth of the width in from the left is still white, so the oval has to
    // reach nearly to the sides.
    EXPECT_EQ(bytes[size_t(h / 2) * w + w / 10], 255);
    // The first and last pixel of the top and bottom rows; in a 10 x 6 image these would be
    // indices 0, 9, 50 and 59.
    for (size_t corner : {size_t(0), size_t(w - 1), size_t(h - 1) * w, size_t(h) * w - 1})
        EXPECT_EQ(bytes[corner], 0);
    // A second install keeps what is there.
    std::ofstream(home / "imagepool/alpha/wemlo/oval_02.png", std::ios::trunc) << "mine";
    ASSERT_TRUE(standin::installImagePool(home.string()));
    // Four bytes are the length of "mine"; a reinstalled picture would have replaced them.
    EXPECT_EQ(fs::file_size(home / "imagepool/alpha/wemlo/oval_02.png"), 4u);
}

} // namespace
