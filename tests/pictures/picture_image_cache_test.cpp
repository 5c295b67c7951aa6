// The picture image cache: the names pictures stop using, their release once no picture shows
// them, clearing, and the file-name lookup of the escape compiler and the string command.
#include "pictures/picture_image_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "pictures/picture_list.h"
#include "platform/graphics.h"
#include "support/picture_world.h"

namespace {

class PictureImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        world.WriteGrid("Picture/a.png", 8, 8, 8, 8, 0);
        world.WriteGrid("Picture/b.png", 8, 8, 8, 8, 1);
    }
    // Shows an image on a picture as a show does: the old image is noted as left, the new one as
    // used again.
    void Show(int number, const std::string& name) {
        Picture& p = world.Add(number);
        if (name != p.fileName) NoteImageUse(kImageLeftByPicture, number, p.cacheFileName);
        ASSERT_TRUE(p.LoadImage(1, 1, name));
        p.fileName = p.cacheFileName = name;
        NoteImageUse(kImageUsedAgain, number, name);
    }
    // Erases a picture as an immediate erase does.
    void Erase(int number) {
        Picture& p = world.At(number);
        NoteImageUse(kImageLeftByPicture, number, p.fileName);
        p.erased = true;
    }
    static bool Cached(const std::string& name) { return FindPictureImage(PictureImageKey(name), 1, 1) >= 0; }

    testsupport::PictureWorld world;
};

TEST_F(PictureImageCacheTest, AnImageIsReleasedWhenTheLastPictureLetsItGo) {
    Show(1, "Picture\\a.png");
    Show(2, "Picture\\a.png");
    const int image = world.At(1).graph;
    const int cell = world.At(1).patternGraphs.at(0);
    Show(1, "Picture\\b.png");
    UpdatePictures();
    EXPECT_TRUE(Cached("Picture\\a.png")) << "picture 2 still shows it";
    Erase(2);
    UpdatePictures();
    EXPECT_FALSE(Cached("Picture\\a.png"));
    EXPECT_FALSE(platform::IsImage(image));
    EXPECT_FALSE(platform::IsImage(cell));
    EXPECT_TRUE(Cached("Picture\\b.png"));
    EXPECT_TRUE(ThePictureImageCache.releaseCandidates.empty());
    EXPECT_TRUE(ThePictureImageCache.releasingPicture.empty());
}

TEST_F(PictureImageCacheTest, AnImageShownAgainInTheSameFrameStays) {
    Show(1, "Picture\\a.png");
    const int image = world.At(1).graph;
    Show(1, "Picture\\b.png");
    Show(1, "Picture\\a.png");
    UpdatePictures();
    EXPECT_TRUE(Cached("Picture\\a.png"));
    EXPECT_EQ(world.At(1).graph, image);
}

TEST_F(PictureImageCacheTest, AnotherSpellingOfTheFileKeepsItInUse) {
    Show(1, "Picture\\a.png");
    Show(2, "picture/A.PNG");
    Erase(1);
    UpdatePictures();
    EXPECT_TRUE(Cached("Picture\\a.png"));
    EXPECT_TRUE(platform::IsImage(world.At(2).graph));
}

TEST_F(PictureImageCacheTest, OnlyAnErasedPictureThatLeftTheImageStopsCountingAsItsUser) {
    // Still in the list, erased: it does not keep its own image.
    Show(1, "Picture\\a.png");
    world.At(1).delayedCommands.push_back({30, 3, 0, 0});
    Erase(1);
    UpdatePictures();
    EXPECT_EQ(ActivePictures.pictures.size(), 1u);
    EXPECT_FALSE(Cached("Picture\\a.png"));
    // Not erased (a name noted by mode 1, or the picture shown again): it keeps the image.
    Show(2, "Picture\\b.png");
    NoteImageUse(kImageLeft, 2, "Picture\\b.png");
    UpdatePictures();
    EXPECT_TRUE(Cached("Picture\\b.png"));
    // An empty name notes nothing.
    NoteImageUse(kImageLeftByPicture, 2, "");
    EXPECT_TRUE(ThePictureImageCache.releaseCandidates.empty());
}

TEST_F(PictureImageCacheTest, ClearingTheLiveListWithTheCacheDeletesEveryImage) {
    Show(1, "Picture\\a.png");
    Show(2, "Picture\\b.png");
    NoteImageUse(kImageLeft, 1, "Picture\\a.png");
    const int a = world.At(1).graph, b = world.At(2).graph;
    // A snapshot's list goes without touching the images.
    ActivePictures.Clear(false);
    EXPECT_TRUE(platform::IsImage(a));
    Show(1, "Picture\\a.png");
    world.At(1).SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
    const int copy = world.At(1).privateGraph;
    ASSERT_NE(copy, -1);
    ActivePictures.Clear(true);
    EXPECT_FALSE(platform::IsImage(a));
    EXPECT_FALSE(platform::IsImage(b));
    EXPECT_FALSE(platform::IsImage(copy));
    EXPECT_TRUE(ThePictureImageCache.entries.empty());
    EXPECT_TRUE(ThePictureImageCache.releaseCandidates.empty());
}

// A frame in which many pictures leave an image, each under a spelling of its own, looks at every
// picture once, not once for every name, and still lets the image go.
TEST_F(PictureImageCacheTest, AReleasePassLooksAtEachPictureOnce) {
    constexpr int kPictures = 40;
    for (int n = 0; n < kPictures; ++n) {
        // Bit b of n upper-cases letter b of the name: forty names of one file.
        std::string name = "picture\\a.png";
        for (size_t b = 0; b < 6; ++b)
            if ((n >> b) & 1) name[b] = static_cast<char>(name[b] - 'a' + 'A');
        Show(n, name);
    }
    UpdatePictures();
    ASSERT_EQ(ThePictureImageCache.entries.size(), 1u);
    const int image = world.At(0).graph;
    const int64_t before = ThePictureImageCache.picturesLookedAt;
    for (int n = 0; n < kPictures; ++n) Show(n, "Picture\\b.png");
    EXPECT_EQ(ThePictureImageCache.releaseCandidates.size(), static_cast<size_t>(kPictures));
    UpdatePictures();
    EXPECT_EQ(ThePictureImageCache.picturesLookedAt - before, kPictures);
    EXPECT_FALSE(Cached("Picture\\a.png"));
    EXPECT_FALSE(platform::IsImage(image));
    EXPECT_TRUE(Cached("Picture\\b.png"));
}

TEST_F(PictureImageCacheTest, AFileNameIsLookedUpByPictureNumber) {
    Show(-5, "Picture\\a.png");
    Picture& text = world.Add(7);
    text.isString = true;
    text.textRenderer.source = "Hello";
    world.Add(9);
    EXPECT_EQ(PictureFileName(-5), "Picture\\a.png");
    EXPECT_EQ(PictureFileName(7), "Hello");
    EXPECT_EQ(PictureFileName(9), "");
    for (int missing : {-6, 0, 8, 10}) EXPECT_EQ(PictureFileName(missing), "<<NotFound>>") << missing;
}

}  // namespace
