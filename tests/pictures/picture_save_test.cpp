// Part E of a save: the pictures written in the newest layout and read back from every layout the
// reader accepts (fixtures from support/picture_part_writer.h, never from the writer under test),
// damaged parts, and what a load into the live game brings back: images, string measures, frames,
// shapes, filters on private copies, movies and cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/data_cursor.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_list.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/movie.h"
#include "save/save_manager.h"
#include "state/screen_state.h"
#include "support/cell_image_writer.h"
#include "support/fresh_graphics.h"
#include "support/movie_writer.h"
#include "support/picture_part_writer.h"
#include "support/picture_world.h"
#include "support/save_file_writer.h"
#include "support/save_game_world.h"
#include "support/temp_folder.h"

namespace {

using testsupport::PicturePartBytes;
using testsupport::SavedPictureValues;

// What a measuring pass and then a writing pass leave; the passes must agree.
std::vector<uint8_t> Written(const PictureList& list) {
    // The cursor is one shared object that WriteSave, ReadSave and the tests all work on, so a
    // pass has to be finished and its result copied out before anything else starts the cursor
    // again.
    SaveCursor& c = SaveDataCursor;
    c.StartWriting(true);
    // The first pass gives only a length, taken from where the position ends up. The same
    // WriteSave then runs again with that length, so an item that one pass counts and the other
    // skips shows up as two different positions.
    EXPECT_TRUE(list.WriteSave());
    const int32_t measured = c.position;
    c.StartWriting(false, static_cast<size_t>(measured));
    EXPECT_TRUE(list.WriteSave());
    EXPECT_EQ(c.position, measured);
    // A record ends with a 4-byte item, whatever it held.
    if (!list.pictures.empty()) {
        EXPECT_EQ(c.lastWidth, 4);
    }
    // The copy is taken before the cursor is started again below, then cut to the position so that
    // it holds written bytes and nothing the buffer may have beyond them. The tests compare it
    // byte for byte with the fixtures.
    std::vector<uint8_t> bytes = c.buffer;
    bytes.resize(static_cast<size_t>(c.position));
    c.StartWriting(true);
    return bytes;
}

// Reads `bytes` as part E of a save of `format` into `list`.
bool Read(const std::vector<uint8_t>& bytes, int format, PictureList& list, bool reload = false) {
    SaveDataCursor.LoadForReading(bytes);
    // ReadSave is not told the format: it takes the layout from this global, so it must be set
    // before the call. It keeps its value afterwards, which is why each read here sets it anew.
    SaveFormatVersion = format;
    return list.ReadSave(reload);
}

// A picture whose saved fields hold the values of `v`; the doubles carry fractions that the save
// drops.
Picture PictureOf(const SavedPictureValues& v) {
    // This is the counterpart of ExpectHolds: a field set here from `v` is expected there to come
    // back as `v` has it. A new saved field needs a line here and one in the fixture writer, or
    // the byte comparisons say nothing about it.
    Picture p;
    p.number = v.number;
    p.erasing = v.erasing != 0;
    p.erased = v.erased != 0;
    p.anchor = v.anchor;
    p.isString = v.isString != 0;
    p.isShape = v.isShape != 0;
    (p.isString ? p.textRenderer.source : p.fileName) = v.text;
    // The fraction points away from zero so that only cutting toward zero gives the value back.
    // With x = -7 the field holds -7.75: cutting gives -7, while rounding or flooring would give
    // -8. On the positive side 7.75 would round to 8.
    p.xTarget = v.x + (v.x < 0 ? -0.75 : 0.75);
    p.yTarget = v.y + (v.y < 0 ? -0.75 : 0.75);
    p.divX = v.divX;
    p.divY = v.divY;
    p.pattern = v.pattern;
    p.opacityTarget = v.opacity;
    p.blendMode = v.blendMode;
    p.framesLeft = v.framesLeft;
    p.framesTotal = v.framesTotal;
    // These fractions are added without regard to sign, so they suit values of zero or more: 100 +
    // 0.9 is cut back to 100, but -5 + 0.9 = -4.1 would be cut to -4.
    p.zoomXTarget = v.zoomX + 0.9;
    p.zoomYTarget = v.zoomY + 0.5;
    p.angleTarget = v.angle;
    p.colorTarget = {v.colors[0], v.colors[1], v.colors[2]};
    p.colorStart = {v.colors[3], v.colors[4], v.colors[5]};
    // The 18 values fall into the tint (0 to 3), the offset (4 to 9) and the point zoom (10 to
    // 17). In these groups the frames left stand before the total frames; the pivot, zoom factor,
    // angle offset and opacity offset further down have the total first. Copying the pattern of
    // one group to the other would swap the two counters.
    const auto& e = v.effects;
    p.tintTarget = e[0], p.tintStart = e[1], p.tintLeft = e[2], p.tintFrames = e[3];
    p.offsetXTarget = e[4], p.offsetYTarget = e[5], p.offsetXStart = e[6], p.offsetYStart = e[7];
    p.offsetLeft = e[8], p.offsetFrames = e[9];
    p.pointZoomXTarget = e[10], p.pointZoomXStart = e[11], p.pointZoomYTarget = e[12], p.pointZoomYStart = e[13];
    p.pointZoomLeft = e[14], p.pointZoomFrames = e[15], p.pointZoomTarget = e[16], p.pointZoomStart = e[17];
    p.followsMap = v.followsMap != 0;
    p.tiledFrame = v.tiledFrame != 0;
    p.freeTransform = v.freeTransform != 0;
    // The eight corner values are the four x values followed by the four y values, not x and y in
    // turns, so corner 3 has its x at index 3 and its y at index 7.
    for (size_t i = 0; i < 4; ++i) {
        p.cornerXTarget[i] = v.corners[i] + 0.25;
        p.cornerYTarget[i] = v.corners[i + 4] + 0.25;
    }
    p.blinkColor = v.blink[0], p.blinkPeriod = v.blink[1], p.blinkPhase = v.blink[2], p.blinkMode = v.blink[3];
    p.pulseZoomX = v.pulseZoom[0], p.pulseZoomY = v.pulseZoom[1], p.pulseZoomPhase = v.pulseZoom[2];
    p.pulseZoomPeriod = v.pulseZoom[3], p.pulseZoomPause = v.pulseZoom[4];
    const auto& a = v.animation;
    p.animFirst = a[0], p.animLast = a[1], p.animCountdown = a[2], p.animInterval = a[3], p.animMode = a[4];
    p.animPattern = a[5];
    // The first element of both arrays is not part of a save. It gets a value here that
    // ExpectHolds would notice, since a picture read back must have -1 in its place.
    p.shownAt = {99, v.provenance[0], v.provenance[1], v.provenance[2]};
    p.movedAt = {98, v.provenance[3], v.provenance[4], v.provenance[5]};
    p.shapeKind = v.shape[0], p.shapeParam = v.shape[1], p.shapeFilled = v.shape[2];
    const auto& pv = v.pivot;
    p.pivotXTarget = pv[0], p.pivotXStart = pv[1], p.pivotYTarget = pv[2], p.pivotYStart = pv[3];
    p.pivotFrames = pv[4], p.pivotLeft = pv[5];
    const auto& z = v.zoomFactor;
    p.zoomFactorXTarget = z[0], p.zoomFactorXStart = z[1], p.zoomFactorYTarget = z[2], p.zoomFactorYStart = z[3];
    p.zoomFactorFrames = z[4], p.zoomFactorLeft = z[5];
    const auto& ao = v.angleOffset;
    p.angleOffsetTarget = ao[0], p.angleOffsetStart = ao[1], p.angleOffsetFrames = ao[2], p.angleOffsetLeft = ao[3];
    // This is one plain value standing between two groups of four, so it is not an index into
    // either array.
    p.nearestSampling = v.nearestSampling;
    const auto& oo = v.opacityOffset;
    p.opacityOffsetTarget = oo[0], p.opacityOffsetStart = oo[1], p.opacityOffsetFrames = oo[2];
    p.opacityOffsetLeft = oo[3];
    p.moviePosition = v.movie[0], p.moviePlaying = v.movie[1], p.movieLoop = v.movie[2];
    p.movieVolume = v.movie[3], p.movieSpeed = v.movie[4];
    p.filters = v.filters;
    // The width comes before the y, so the order is x, width, y, height. The tail {0, -1, 1, 4, 9,
    // 5, 11} is a cut at (4, 5) that is 9 wide and 11 high.
    p.maskScreenUse = v.tail[0], p.imageKind = v.tail[1], p.cut = v.tail[2], p.cutX = v.tail[3];
    p.cutWidth = v.tail[4], p.cutY = v.tail[5], p.cutHeight = v.tail[6];
    // Kept by nothing in a save.
    p.xStart = 5, p.opacityStart = 9, p.hidden = false, p.delayedCommands = {{1, 2}};
    return p;
}

// Expects `p` read from a save of `format` to hold `v` where the format has the item and the
// reset value where it does not.
void ExpectHolds(const Picture& p, const SavedPictureValues& v, int format) {
    // A picture that was never read supplies the expected value for items a format lacks. The
    // reader must therefore leave such fields as they were constructed rather than set them to
    // zero, which matters where the reset value is not zero, as with zoomXStart at 100.
    static const Picture kReset;
    SCOPED_TRACE("format " + std::to_string(format));
    EXPECT_EQ(p.number, v.number);
    // The erased flag is not compared, because a picture saved as erased is dropped by the load
    // and never gets this far.
    EXPECT_EQ(p.erasing, v.erasing != 0);
    EXPECT_EQ(p.anchor, v.anchor);
    EXPECT_EQ(p.isString, v.isString != 0);
    EXPECT_EQ(p.isShape, v.isShape != 0);
    EXPECT_EQ(p.isString ? p.textRenderer.source : p.fileName, v.text);
    // The fields are doubles and the saved values whole, so exact equality also proves that the
    // fraction added by PictureOf is gone.
    EXPECT_EQ(p.xTarget, v.x);
    EXPECT_EQ(p.yTarget, v.y);
    EXPECT_EQ(p.divX, v.divX);
    EXPECT_EQ(p.divY, v.divY);
    EXPECT_EQ(p.pattern, v.pattern);
    EXPECT_EQ(p.opacityTarget, v.opacity);
    EXPECT_EQ(p.blendMode, v.blendMode);
    EXPECT_EQ(p.framesLeft, v.framesLeft);
    EXPECT_EQ(p.framesTotal, v.framesTotal);
    EXPECT_EQ(p.zoomXTarget, v.zoomX);
    EXPECT_EQ(p.zoomYTarget, v.zoomY);
    EXPECT_EQ(p.angleTarget, v.angle);
    EXPECT_EQ(p.colorTarget, (std::array<int32_t, 3>{v.colors[0], v.colors[1], v.colors[2]}));
    EXPECT_EQ(p.colorStart, (std::array<int32_t, 3>{v.colors[3], v.colors[4], v.colors[5]}));
    // Starts are not kept: a change resumes from the reset values.
    EXPECT_EQ(p.xStart, 0);
    EXPECT_EQ(p.opacityStart, 0);
    EXPECT_EQ(p.zoomXStart, 100);
    EXPECT_TRUE(p.delayedCommands.empty());
    // The -1 in front replaces the 99 and 98 that PictureOf put there; only the three values after
    // it come from the save.
    EXPECT_EQ(p.shownAt, (std::array<int32_t, 4>{-1, v.provenance[0], v.provenance[1], v.provenance[2]}));
    EXPECT_EQ(p.movedAt, (std::array<int32_t, 4>{-1, v.provenance[3], v.provenance[4], v.provenance[5]}));

    // Items were added to the layout in groups, and each group is read from its first format on. A
    // save of 117, for example, has the effects (105), the corners (114) and the animation (117),
    // but not the shape (118). A few values of each group are enough here, since a group read at
    // the wrong place shifts what follows.
    const bool effects = format >= 105;
    EXPECT_EQ(p.tintTarget, effects ? v.effects[0] : kReset.tintTarget);
    EXPECT_EQ(p.tintFrames, effects ? v.effects[3] : kReset.tintFrames);
    EXPECT_EQ(p.offsetYStart, effects ? v.effects[7] : kReset.offsetYStart);
    EXPECT_EQ(p.pointZoomStart, effects ? v.effects[17] : kReset.pointZoomStart);
    EXPECT_EQ(p.followsMap, format >= 107 ? v.followsMap != 0 : false);
    const bool corners = format >= 114;
    EXPECT_EQ(p.tiledFrame, corners && v.tiledFrame != 0);
    EXPECT_EQ(p.freeTransform, corners && v.freeTransform != 0);
    EXPECT_EQ(p.cornerXTarget[1], corners ? v.corners[1] : 0.0);
    EXPECT_EQ(p.cornerYTarget[3], corners ? v.corners[7] : 0.0);
    EXPECT_EQ(p.blinkColor, format >= 115 ? v.blink[0] : 0);
    EXPECT_EQ(p.blinkMode, format >= 115 ? v.blink[3] : 0);
    EXPECT_EQ(p.pulseZoomPause, format >= 116 ? v.pulseZoom[4] : 0);
    EXPECT_EQ(p.animFirst, format >= 117 ? v.animation[0] : 0);
    EXPECT_EQ(p.animPattern, format >= 117 ? v.animation[5] : 0);
    EXPECT_EQ(p.shapeKind, format >= 118 ? v.shape[0] : kReset.shapeKind);
    EXPECT_EQ(p.shapeFilled, format >= 118 ? v.shape[2] : kReset.shapeFilled);
    const bool offsets = format >= 129;
    EXPECT_EQ(p.pivotXTarget, offsets ? v.pivot[0] : 0);
    EXPECT_EQ(p.pivotLeft, offsets ? v.pivot[5] : 0);
    EXPECT_EQ(p.zoomFactorXTarget, offsets ? v.zoomFactor[0] : kReset.zoomFactorXTarget);
    EXPECT_EQ(p.zoomFactorLeft, offsets ? v.zoomFactor[5] : 0);
    EXPECT_EQ(p.angleOffsetTarget, offsets ? v.angleOffset[0] : 0);
    EXPECT_EQ(p.nearestSampling, offsets ? v.nearestSampling : 0);
    EXPECT_EQ(p.opacityOffsetTarget, offsets ? v.opacityOffset[0] : 0);
    EXPECT_EQ(p.opacityOffsetLeft, offsets ? v.opacityOffset[3] : 0);
    const bool movie = format >= 135;
    EXPECT_EQ(p.moviePosition, movie ? v.movie[0] : kReset.moviePosition);
    EXPECT_EQ(p.movieVolume, movie ? v.movie[3] : kReset.movieVolume);
    // The flag is raised for every picture read from a format with movie values, string and image
    // pictures included. It asks the next update to put the movie back to its saved state.
    EXPECT_EQ(p.movieReapply, movie ? 1 : 0);
    const bool filters = format >= 137;
    EXPECT_EQ(p.filters, filters ? v.filters : std::vector<std::vector<int32_t>>{});
    EXPECT_EQ(p.maskScreenUse, filters ? v.tail[0] : 0);
    EXPECT_EQ(p.imageKind, filters ? v.tail[1] : 0);
    EXPECT_EQ(p.cut, filters ? v.tail[2] : 0);
    EXPECT_EQ(p.cutHeight, filters ? v.tail[6] : 0);
    // The start of the anchor is not a value of its own in the fixture: from 137 on it takes the
    // saved anchor, and before that it stays 0.
    EXPECT_EQ(p.anchorStart, filters ? v.anchor : 0);
    // Nothing is loaded without reload.
    EXPECT_TRUE(p.hidden);
    EXPECT_EQ(p.graph, 0);
}

// A second picture, a string picture, with values of its own.
SavedPictureValues StringPicture() {
    // The number lies above the fixture's default of 7, so this picture can follow a default one;
    // the reader refuses numbers that do not rise. The two filters have five values and one value,
    // which shows that each entry carries its own length.
    SavedPictureValues v;
    v.number = 1000;
    v.isString = 1;
    v.text = "ABC";
    v.x = -7;
    v.filters = {{0, 30, 10, 5, 0}, {3}};
    v.tail = {0, -1, 1, 4, 9, 5, 11};
    return v;
}

TEST(PictureSave, WritesEveryStoredFieldInTheNewestLayout) {
    SavedPictureValues a;
    // Entries of five and six values, next to the five and one of the string picture, make sure
    // that no fixed filter length is written.
    a.filters = {{2, 10, 0, 0, 6}, {5, 10, 240, 0, 255, 3}};
    const SavedPictureValues b = StringPicture();
    PictureList list;
    list.pictures = {PictureOf(a), PictureOf(b)};
    const std::vector<uint8_t> bytes = Written(list);
    // The expected bytes come from the fixture writer, so a mistake made alike in WriteSave and
    // ReadSave cannot hide itself here, as it could in a round trip alone.
    EXPECT_EQ(bytes, PicturePartBytes(142, {a, b}));
    // ABC: length 4, then A, B, C and the NUL.
    const std::vector<uint8_t> text{4, 0, 'A', 'B', 'C', 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), text.begin(), text.end()), bytes.end());
}

TEST(PictureSave, WhatIsWrittenReadsBackIntoAFreshList) {
    SavedPictureValues a;
    a.filters = {{2, 10, 0, 0, 6}};
    const SavedPictureValues b = StringPicture();
    PictureList saved;
    saved.pictures = {PictureOf(a), PictureOf(b)};
    PictureList read;
    ASSERT_TRUE(Read(Written(saved), 142, read));
    ASSERT_EQ(read.pictures.size(), 2u);
    ExpectHolds(read.pictures[0], a, 142);
    ExpectHolds(read.pictures[1], b, 142);
    // Nothing left over means that the reader took exactly the bytes that were written; a field
    // missed at the end of the last record would otherwise go unnoticed.
    EXPECT_EQ(SaveDataCursor.Remaining(), 0u);
    EXPECT_EQ(read.sampledCount, 2);
    // Every stored field came back: written again, the list gives the same bytes.
    EXPECT_EQ(Written(read), PicturePartBytes(142, {a, b}));
}

TEST(PictureSave, ReadsTheLayoutOfEveryFormat) {
    SavedPictureValues a;
    a.filters = {{1, 180, 0, 0, 0}};
    // Most of these formats are the first with a new group or a new text form: 105 the effects,
    // 114 the corners, 117 the animation, 125 the current string texts, 129 the offsets, 135 the
    // movie and 137 the filters. 104 has none of them and 142 is the layout that is written.
    for (int format : {104, 105, 114, 117, 125, 129, 135, 137, 142}) {
        const std::vector<uint8_t> bytes = PicturePartBytes(format, {a, StringPicture()});
        PictureList read;
        ASSERT_TRUE(Read(bytes, format, read)) << format;
        ASSERT_EQ(read.pictures.size(), 2u);
        ExpectHolds(read.pictures[0], a, format);
        ExpectHolds(read.pictures[1], StringPicture(), format);
        // In an old layout this also catches a reader that wrongly skips a group at the end of the
        // last record, where no later field would be shifted by it.
        EXPECT_EQ(SaveDataCursor.Remaining(), 0u) << format;
    }
}

TEST(PictureSave, StringTextsOfOlderSavesAreBroughtToTheCurrentForm) {
    SavedPictureValues v = StringPicture();
    // The older form of an outline switch is the mark and the code; the current one has a length
    // byte between them.
    v.text = std::string("A\x01\x05", 3) + "B";
    for (int format : {124, 125}) {
        PictureList read;
        ASSERT_TRUE(Read(PicturePartBytes(format, {v}), format, read));
        // Text from 124 gains the byte 2 between the mark and the code, while text from 125 must
        // come through untouched. The B is added as a separate string because a hex escape takes
        // in every hex digit after it, so \x05B would be one character.
        EXPECT_EQ(read.pictures[0].textRenderer.source, format < 125 ? std::string("A\x01\x02\x05", 4) + "B" : v.text);
    }
}

TEST(PictureSave, ALoadKeepsNoErasedPictureAndNoPictureWithoutAnImage) {
    SavedPictureValues erased, nameless, screenshot, kept;
    // The numbers rise from 1 to 5 because the reader refuses any other order, even among pictures
    // that it then drops.
    erased.number = 1, erased.erased = 1;
    nameless.number = 2, nameless.text = "";
    // The second tail value is the image kind. The name and the kind are set together, as a saved
    // screen capture would have them.
    screenshot.number = 3, screenshot.text = "<SCREENSHOT>", screenshot.tail[1] = 2;
    kept.number = 4;
    SavedPictureValues emptyString = StringPicture();
    emptyString.number = 5, emptyString.text = "";
    PictureList read;
    ASSERT_TRUE(Read(PicturePartBytes(142, {erased, nameless, screenshot, kept, emptyString}), 142, read));
    ASSERT_EQ(read.pictures.size(), 2u);
    EXPECT_EQ(read.pictures[0].number, 4);
    EXPECT_EQ(read.pictures[1].number, 5) << "a string picture needs no file";
    // The count follows the two pictures that were kept, not the five records that were read.
    EXPECT_EQ(read.sampledCount, 2);
}

TEST(PictureSave, DamagedPartsFailCleanly) {
    SavedPictureValues a;
    a.filters = {{3}};
    const std::vector<uint8_t> whole = PicturePartBytes(142, {a, StringPicture()});
    // Cut anywhere: the reader stops at the end of the data.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        PictureList read;
        // A cut of 0 leaves out even the picture count, and the last one lacks a single byte. Each
        // shorter length must give both a failed read and the overrun mark, wherever in a record
        // the data ends.
        EXPECT_FALSE(Read({whole.begin(), whole.begin() + static_cast<long>(cut)}, 142, read)) << cut;
        EXPECT_TRUE(SaveDataCursor.overrun) << cut;
    }

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool overrun;
    };
    SavedPictureValues hugeFilters = a, negativeEntry = a, sameNumber = a;
    hugeFilters.filters.assign(1, std::vector<int32_t>(3));
    std::vector<uint8_t> hugeFilterCount = PicturePartBytes(142, {hugeFilters});
    // The filter count stands 28 bytes before the record's end: 4 bytes of it, the one entry (a
    // length and three values, 16 bytes), then the seven values after the filters (28 bytes).
    const size_t countAt = hugeFilterCount.size() - 28 - 16 - 4;
    // The highest byte of the little-endian count turns 1 into 0x7F000001, or 2130706433. That is
    // still positive, so a test for negative counts would not stop it; it has to be held against
    // the bytes that are left.
    hugeFilterCount[countAt + 3] = 0x7F;
    // An empty entry is only its four length bytes, all zero. They stand right before the 28 bytes
    // of the tail, so the byte changed below is the highest one of the length: 0xFF000000 read as
    // a signed number is -16777216.
    negativeEntry.filters = {{}};
    std::vector<uint8_t> negativeLength = PicturePartBytes(142, {negativeEntry});
    negativeLength[negativeLength.size() - 28 - 1] = 0xFF;  // the entry's length becomes negative
    // The same number as the string picture that follows it in the table below.
    sameNumber.number = 1000;
    // The two wrong counts fail differently. 0x8000 is refused for itself, before any record is
    // read. 0x7FFF is 32767, the largest count allowed, so the reader starts on the records and
    // runs out of data. Bad numbers also end with the overrun mark although no byte is missing:
    // the mark stands for damage in general.
    const Case cases[] = {
        {"a count with the top bit set", PicturePartBytes(142, {a}, 0x8000), false},
        {"more pictures than bytes", PicturePartBytes(142, {a}, 0x7FFF), true},
        {"a filter count past the data", hugeFilterCount, true},
        {"a filter of negative length", negativeLength, true},
        {"numbers twice", PicturePartBytes(142, {sameNumber, StringPicture()}), true},
        {"numbers out of order", PicturePartBytes(142, {StringPicture(), a}), true},
    };
    for (const Case& c : cases) {
        PictureList read;
        // A picture that is in no save is put in the list first, so that the check below can tell
        // an untouched list from one that was emptied or filled.
        read.pictures.resize(1);
        read.pictures[0].number = 55;
        EXPECT_FALSE(Read(c.bytes, 142, read)) << c.what;
        EXPECT_EQ(SaveDataCursor.overrun, c.overrun) << c.what;
        // Only the refused count promises to leave the list alone. In the other cases reading has
        // already begun, and the test asks nothing about what the list then holds.
        if (!c.overrun) {
            EXPECT_EQ(SaveDataCursor.position, 2) << c.what << ": nothing after the count is read";
            ASSERT_EQ(read.pictures.size(), 1u) << c.what << ": the list is left as it was";
        }
    }
}

TEST(PictureSave, AListTooLongForItsCountIsNotWritten) {
    testsupport::PictureWorld world;
    PictureList list;
    // One picture more than allowed, 32768. The popup names both numbers, and the position of 0
    // below shows that the list is refused before even its count is written.
    list.pictures.resize(kMaxSavedPictures + 1);
    SaveDataCursor.StartWriting(true);
    EXPECT_FALSE(list.WriteSave());
    EXPECT_EQ(SaveDataCursor.position, 0);
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("32768 > 32767"), std::string::npos) << popups[0];

    // The largest list allowed must still go through. Each picture needs a rising number and a
    // file name, since the reader refuses numbers out of order and drops pictures without an
    // image.
    list.pictures.resize(kMaxSavedPictures);
    for (size_t i = 0; i < list.pictures.size(); ++i) {
        list.pictures[i].number = static_cast<int32_t>(i);
        list.pictures[i].fileName = "a.png";
    }
    PictureList read;
    ASSERT_TRUE(Read(Written(list), 142, read));
    ASSERT_EQ(read.pictures.size(), kMaxSavedPictures);
    // Numbering began at 0, so the last of 32767 pictures has the number 32766.
    EXPECT_EQ(read.pictures.back().number, 32766);
}

class PictureSaveReload : public ::testing::Test {
protected:
    void SetUp() override { world.WriteGrid("Picture/a.png", 32, 16, 8, 8); }
    // Reads one picture of a 142 save into the live list with reload.
    Picture& Load(const SavedPictureValues& v) {
        // The part is read into the live list, and the reference returned points into that list,
        // so it is good only until the list is cleared or loaded again. A test whose picture is
        // dropped by the load cannot use this method, which expects exactly one to remain; it
        // calls Read itself.
        EXPECT_TRUE(Read(PicturePartBytes(142, {v}), 142, ActivePictures, true));
        EXPECT_EQ(ActivePictures.pictures.size(), 1u);
        return ActivePictures.pictures.at(0);
    }

    testsupport::PictureWorld world;
};

TEST_F(PictureSaveReload, AnImagePictureShowsItsImageAgain) {
    SavedPictureValues v;
    v.text = "Picture\\a.png";
    // The image is 32 x 16, so two cells across and one down are 16 x 16 each. The start sizes
    // must equal the current ones, or the picture would begin at another size.
    v.divX = 2;
    Picture& p = Load(v);
    EXPECT_FALSE(p.hidden);
    EXPECT_TRUE(platform::IsImage(p.graph));
    EXPECT_EQ(p.patternGraphs.size(), 2u);
    EXPECT_EQ(p.cellWidth, 16);
    EXPECT_EQ(p.cellWidthStart, 16);
    EXPECT_EQ(p.cellHeightStart, 16);
    EXPECT_EQ(ThePictureImageCache.entries.size(), 1u);

    // The same part read without reload loads nothing.
    ActivePictures.Clear(true);
    ASSERT_TRUE(Read(PicturePartBytes(142, {v}), 142, ActivePictures, false));
    EXPECT_TRUE(ActivePictures.pictures[0].hidden);
    // The empty cache shows two things: Clear(true) let go of the entry from the first load, and
    // the read without reload made no new one.
    EXPECT_TRUE(ThePictureImageCache.entries.empty());
}

TEST_F(PictureSaveReload, FiltersAreAppliedAgainToAPrivateCopy) {
    SavedPictureValues v;
    v.text = "Picture\\a.png";
    // The count has to be odd for the result to differ from the file: after two inversions the
    // image would look as if no filter had run.
    v.filters = {{3, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {3, 0, 0, 0, 0}};  // inverted three times
    Picture& p = Load(v);
    ASSERT_NE(p.privateGraph, -1);
    EXPECT_EQ(p.graph, p.privateGraph);
    // Still three entries: applying the saved filters must not add them to the list again, or each
    // save and load would make it longer.
    EXPECT_EQ(p.filters, v.filters);
    const platform::PixelBuffer shown = testsupport::PixelsOf(p.graph);
    EXPECT_EQ(shown.At(0, 0) & 0xFFFFFF, ~testsupport::CellColour(0, 0) & 0xFFFFFF);
    // The cache's image is untouched.
    EXPECT_EQ(testsupport::PixelsOf(ThePictureImageCache.entries.at(0).graph).At(0, 0), testsupport::CellColour(0, 0));
}

TEST_F(PictureSaveReload, StringsShapesFramesMoviesAndCutsComeBackAsTheyWere) {
    // A string picture is measured at the picture text speed.
    CurrentScreenState.pictureTextSpeed = 321;
    // The speed is set before the load because the string is measured during it; a change made
    // afterwards would not show in the measured text.
    Picture& text = Load(StringPicture());
    EXPECT_FALSE(text.hidden);
    EXPECT_EQ(text.textRenderer.speed, 321);
    EXPECT_GT(text.cellWidth, 0);
    EXPECT_EQ(text.cellWidthStart, text.cellWidth);
    EXPECT_EQ(text.cellHeightStart, text.cellHeight);
    EXPECT_TRUE(text.filters.size() == 2 && text.privateGraph == -1) << "no filter works on a string";

    // A shape form needs no image; a frame picture loads its image in 3 x 3 cells and keeps its size.
    ActivePictures.Clear(true);
    SavedPictureValues shape;
    // For a shape divX and divY are its size, 40 x 30, not a division. The kind of 0 marks a drawn
    // form; the frame below has -1 there and takes its look from a file.
    shape.isShape = 1, shape.text = "<SQUARE>", shape.divX = 40, shape.divY = 30, shape.shape = {0, -1, 1};
    EXPECT_FALSE(Load(shape).hidden);
    ActivePictures.Clear(true);
    world.WriteGrid("Picture/frame.png", 24, 24, 8, 8);
    // The copy keeps the shape flag and the 40 x 30 size. The image is 24 x 24 and gives nine
    // cells of 8 x 8, and loading it must not put the 3 x 3 division into divX and divY, where the
    // size of the frame is kept.
    SavedPictureValues frame = shape;
    frame.text = "Picture/frame.png", frame.shape = {-1, -1, 1};
    Picture& framed = Load(frame);
    EXPECT_FALSE(framed.hidden);
    EXPECT_EQ(framed.patternGraphs.size(), 9u);
    EXPECT_EQ(framed.divX, 40);
    EXPECT_EQ(framed.divY, 30);

    // A cut keeps the cell within the cut.
    ActivePictures.Clear(true);
    SavedPictureValues cut;
    // The tail is a cut at (4, 2), 10 wide and 6 high. The whole image would give a cell of 32 x
    // 16, so the cell is held to 10 x 6.
    cut.text = "Picture/a.png", cut.divX = 1, cut.tail = {0, -1, 1, 4, 10, 2, 6};
    Picture& cutPicture = Load(cut);
    EXPECT_EQ(cutPicture.cellWidth, 10);
    EXPECT_EQ(cutPicture.cellWidthStart, 10);
    EXPECT_EQ(cutPicture.cellHeight, 6);

    // A movie goes back to its saved position, speed and volume at the next update.
    ActivePictures.Clear(true);
    testsupport::MovieFixture fixture;
    fixture.frames = testsupport::SolidFrames(8, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    world.WriteMovie("Movie/m.avi", fixture);
    SavedPictureValues movie;
    // The values are position, playing, loop, volume and speed: paused at 200 ms, volume 40, speed
    // 50.
    movie.text = "Movie/m.avi", movie.divX = 1, movie.movie = {200, 0, 0, 40, 50};
    Picture& m = Load(movie);
    ASSERT_TRUE(platform::IsMovie(m.graph));
    EXPECT_EQ(m.movieReapply, 1);
    EXPECT_EQ(m.moviePlaying, 0);
    EXPECT_EQ(m.movieSpeed, 50);
    // The load only raises the flag and keeps the saved values; Update is what moves the movie and
    // then lowers the flag. The checks of the movie's position and play state therefore have to
    // come after this call.
    m.Update();
    EXPECT_EQ(m.movieReapply, 0);
    EXPECT_EQ(platform::GetMoviePositionMs(m.graph), 200);
    EXPECT_EQ(platform::GetMoviePlayState(m.graph), 0);
}

// A save may name one file in as many divisions as it has pictures, each finer than a show would
// take once 32000 images are in use: the file is decoded once, the cells stay within the cache's
// room (a division past it is cut 1 x 1, silently) and every other image still gets its handle.
TEST_F(PictureSaveReload, OneFileInManyFineDivisionsIsDecodedOnceAndItsCellsStayWithinTheCachesRoom) {
    world.WriteGrid("Picture/fine.png", 128, 128, 8, 8);
    int reads = 0;
    // The reader counts the calls and hands each one on to the file on disk, so loading works as
    // usual while the decodes of the file can be told from the number of reads.
    platform::SetGameFileReader([&](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        ++reads;
        return platform::ReadFileBytes(platform::ResolveGamePath(path));
    });
    // Divisions of just under 10,000 cells each: 13 of them fill most of the room.
    std::vector<SavedPictureValues> saved;
    int64_t cells = 0;
    // With k = step + 1 a division is (100 - k) x (100 + k), which is 10000 - k * k cells: 9999,
    // 9996, 9991 and so on, each in both orientations. No two are alike, so none can share the
    // cells of another. The loop ends after the pair that takes the sum past the room, and so the
    // last picture cannot have its full division.
    for (int32_t step = 0; cells <= kMaxCachedPictureCells; ++step)
        for (int32_t sign : {1, -1}) {
            SavedPictureValues v;
            // Counting up from 1 gives each picture a number of its own in the rising order that
            // the reader demands.
            v.number = static_cast<int32_t>(saved.size()) + 1;
            v.text = "Picture\\fine.png";
            v.divX = sign > 0 ? 99 - step : 101 + step;  // 99 x 101, 101 x 99, 98 x 102, ...
            v.divY = 200 - v.divX;
            cells += int64_t{v.divX} * v.divY;
            saved.push_back(v);
        }
    ASSERT_TRUE(Read(PicturePartBytes(142, saved), 142, ActivePictures, true));
    ASSERT_EQ(ActivePictures.pictures.size(), saved.size());
    EXPECT_EQ(reads, 1);
    // One file read, yet one entry for each picture: the entries are kept by file and division
    // together.
    EXPECT_EQ(ThePictureImageCache.entries.size(), saved.size());
    int64_t shown = 0;
    for (const Picture& p : ActivePictures.pictures) {
        EXPECT_FALSE(p.hidden) << p.number;
        shown += static_cast<int64_t>(p.patternGraphs.size());
    }
    EXPECT_LE(shown, kMaxCachedPictureCells);
    // The cache's own count must match the cells the pictures really hold. It is what the limit is
    // measured by, so a count that drifted would let in too many cells or too few.
    EXPECT_EQ(shown, ThePictureImageCache.cellCount);
    const Picture& last = ActivePictures.pictures.back();
    EXPECT_EQ(last.patternGraphs.size(), 1u);
    // The division is changed in the picture as well. If divX and divY kept the saved values, they
    // would speak of thousands of cells where there is only one.
    EXPECT_EQ(last.divX * last.divY, 1);
    EXPECT_EQ(last.cellWidth, 128);
    // The limit falls on the late divisions only; the first picture keeps all 9999 cells.
    EXPECT_EQ(ActivePictures.pictures.front().patternGraphs.size(), 99u * 101u);
    // The reader refers to the local `reads`, so it must be taken out before the test ends.
    platform::SetGameFileReader({});
    const int other = platform::LoadImage(world.folder / "Picture/a.png");
    EXPECT_GT(other, 0);
    platform::DeleteImage(other);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(PictureSaveReload, AMissingFileIsReportedAndThePictureStaysHidden) {
    SavedPictureValues v;
    v.text = "Picture/gone.png";
    Picture& p = Load(v);
    // A file that cannot be found is treated unlike an empty name: the picture stays in the list,
    // hidden, and one popup tells of it.
    EXPECT_TRUE(p.hidden);
    EXPECT_EQ(world.TakePopups().size(), 1u);
    // A saved screen capture is not kept, and reports nothing.
    ActivePictures.Clear(true);
    v.text = "<SCREENSHOT>", v.tail[1] = 2, v.filters = {{3, 0, 0, 0, 0}};
    // Read is called directly because Load expects one picture to remain. The filter set above has
    // no image to work on, and the drop must come without a popup about that either.
    ASSERT_TRUE(Read(PicturePartBytes(142, {v}), 142, ActivePictures, true));
    EXPECT_TRUE(ActivePictures.pictures.empty());
    EXPECT_TRUE(world.TakePopups().empty());
}

// ---- Whole saves ----

class PictureSaveGame : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(world / "Data/Picture");
        ASSERT_TRUE(testsupport::WriteCellGridPng(world / "Data/Picture/a.png", 32, 16, 8, 8));
        testsupport::MovieFixture movie;
        movie.frames = testsupport::SolidFrames(8, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
        const std::vector<uint8_t> bytes = testsupport::AviMovieFile(movie);
        world.folder.Write("Data/Movie/m.avi", bytes.data(), bytes.size());
        // The files were written straight to the disk, so paths looked up before must be
        // forgotten, or a remembered answer could hide the new files.
        platform::ForgetGamePathCache();
        world.RunFrames(1);
    }
    // Picture `number` of the live list, inserted as a show would place it.
    static Picture& Show(int number, const std::string& file, int divX) {
        // The picture goes to the end of the list, so callers have to show pictures in rising
        // order of number. Adding one may move the others in memory: a reference returned by an
        // earlier call must not be used after the next.
        Picture& p = ActivePictures.pictures.emplace_back();
        p.number = number;
        EXPECT_TRUE(p.LoadImage(divX, 1, file));
        p.fileName = file;
        p.hidden = false;
        p.imageKind = kImageKindOrdinary;
        p.opacityTarget = 255;
        // The list was changed directly, so its index has to be built again before anything looks
        // a picture up by number.
        ActivePictures.RebuildIndex();
        return p;
    }
    // Loads save slot 1 into the live game as the load command does, and runs the frame after.
    void LoadSlot1() {
        // Load alone does not touch the running game; it leaves a pending load that
        // ApplyPendingLoad carries out. The frame after it runs the update in which a movie
        // returns to its saved position.
        ASSERT_TRUE(TheSaveManager.Load(1, true, false, kDefaultSaveName));
        ASSERT_TRUE(TheSaveManager.ApplyPendingLoad());
        world.RunFrames(1);
    }

    // Members are made in the order they are declared and destroyed in reverse, so the graphics
    // are there before the world and outlast it.
    testsupport::FreshGraphics graphics;
    testsupport::SaveGameWorld world;
};

TEST_F(PictureSaveGame, ASaveWithPicturesLoadsIntoTheRunningGameWithImagesFiltersAndMovies) {
    Picture& image = Show(5, "Picture/a.png", 2);
    // The filter is set through the effect call, as in play, and before the next Show, which could
    // leave `image` pointing at memory no longer in use.
    image.SetEffect(kEffectFilterInvert, 0, 0, 0, 0);
    Show(8, "Movie/m.avi", 1);
    Picture& movie = ActivePictures.pictures[1];
    movie.SetEffect(kEffectMovieSeek, 200, 0, 0, 0);
    movie.SetEffect(kEffectMovieSpeed, 0, 0, 0, 0);  // paused
    // The pixels are copied now, because the image itself is gone once the list is cleared. The
    // loaded picture has to match them exactly.
    const platform::PixelBuffer inverted = testsupport::PixelsOf(ActivePictures.pictures[0].graph);
    ASSERT_TRUE(TheSaveManager.Save(1, kDefaultSaveName));

    // With the list emptied, whatever is found after the load can only have come from the save
    // file.
    ActivePictures.Clear(true);
    LoadSlot1();
    ASSERT_EQ(ActivePictures.pictures.size(), 2u);
    const Picture& loadedImage = ActivePictures.pictures[0];
    EXPECT_FALSE(loadedImage.hidden);
    EXPECT_EQ(loadedImage.opacityTarget, 255);
    EXPECT_EQ(loadedImage.patternGraphs.size(), 2u);
    ASSERT_NE(loadedImage.privateGraph, -1);
    EXPECT_EQ(testsupport::PixelsOf(loadedImage.graph).pixels, inverted.pixels);
    const Picture& loadedMovie = ActivePictures.pictures[1];
    ASSERT_TRUE(platform::IsMovie(loadedMovie.graph));
    EXPECT_EQ(loadedMovie.movieReapply, 0) << "the frame after the load put the movie back";
    EXPECT_EQ(platform::GetMoviePlayState(loadedMovie.graph), 0);
    EXPECT_EQ(platform::GetMoviePositionMs(loadedMovie.graph), 200);
    EXPECT_TRUE(world.TakePopups().empty());
}

TEST_F(PictureSaveGame, ASaveOfAnOlderProgramBringsItsPicturesBack) {
    // The file and its picture part are both made for 137, the first format with filters. They
    // must agree, since the reader takes the layout of the part from the format of the save.
    testsupport::SaveFileContent save = testsupport::DefaultSaveContent(137);
    SavedPictureValues a;
    a.text = "Picture/a.png";
    a.filters = {{3, 0, 0, 0, 0}};
    save.parts[testsupport::kPartPictures] = PicturePartBytes(137, {a});
    const std::vector<uint8_t> bytes = testsupport::SaveFileBytes(save);
    world.folder.Write("Save/SaveData01.sav", bytes.data(), bytes.size());
    LoadSlot1();
    ASSERT_EQ(ActivePictures.pictures.size(), 1u);
    const Picture& p = ActivePictures.pictures[0];
    // The fixture's default number, which the test did not set.
    EXPECT_EQ(p.number, 7);
    EXPECT_FALSE(p.hidden);
    EXPECT_NE(p.privateGraph, -1);
    EXPECT_EQ(testsupport::PixelsOf(p.graph).At(0, 0) & 0xFFFFFF, ~testsupport::CellColour(0, 0) & 0xFFFFFF);
}

TEST_F(PictureSaveGame, TooManyPicturesFailTheSaveAndKeepTheOldFile) {
    Show(1, "Picture/a.png", 1);
    ASSERT_TRUE(TheSaveManager.Save(1, kDefaultSaveName));
    const std::string path = world / "Save/SaveData01.sav";
    // The text of the good save is kept so that the failed one can be shown to have left every
    // byte of it alone.
    const std::string before = testsupport::ReadFileText(path);

    // The added pictures have no file names, but that does not matter here: the list is refused
    // for its length before any picture is written.
    ActivePictures.pictures.resize(kMaxSavedPictures + 1);
    for (size_t i = 0; i < ActivePictures.pictures.size(); ++i) ActivePictures.pictures[i].number = static_cast<int>(i);
    EXPECT_FALSE(TheSaveManager.Save(1, kDefaultSaveName));
    EXPECT_EQ(testsupport::ReadFileText(path), before);
    // The folder holds the old save and nothing else, so a failed save leaves no half-written file
    // behind either.
    EXPECT_EQ(platform::ListFolder(world / "Save"), (std::vector<std::string>{"SaveData01.sav"}));
    const std::vector<std::string> popups = world.TakePopups();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("32768 > 32767"), std::string::npos) << popups[0];
    // The cache follows the file, which kept the old save with its one picture.
    ActivePictures.Clear(true);
    LoadSlot1();
    EXPECT_EQ(ActivePictures.pictures.size(), 1u);
}

}  // namespace
