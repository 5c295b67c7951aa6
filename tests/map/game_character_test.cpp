#include "map/game_character.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/run_values.h"
#include "map/game_map_state.h"
#include "map/game_player.h"
#include "shell/startup.h"
#include "support/map_fixture.h"

namespace {

using namespace testsupport;

// A character of map events standing on half tile (x, y) of an open 20 x 15 map.
Game_Character StandingAt(int32_t x, int32_t y) {
    Game_Character c;
    c.characterId = 0;
    c.x = x;
    c.y = y;
    c.realX = HalfTilesToQuarterPixels(x);
    c.realY = HalfTilesToQuarterPixels(y);
    return c;
}

// A jump frame: the drawn x and how far the arc lifts the sprite.
struct JumpFrame {
    int32_t realX, lift;
};

TEST(GameCharacter, WalkInterpolationAtBothFrameFactors) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    // Speed 3 of the other characters' table: 8 quarter pixels per frame at FrameTimeFactor 1.
    for (int factor : {1, 2}) {
        FrameTimeFactor = factor;
        Game_Character c = StandingAt(4, 4);
        c.x = 5;  // one half tile (64 quarter pixels) to the right
        std::vector<int32_t> seen;
        while (c.IsMoving()) {
            c.Update();
            seen.push_back(c.realX);
        }
        const std::vector<int32_t> expected = factor == 1 ? std::vector<int32_t>{264, 272, 280, 288, 296, 304, 312, 320}
                                                          : std::vector<int32_t>{272, 288, 304, 320};
        EXPECT_EQ(seen, expected) << "FrameTimeFactor " << factor;
        EXPECT_EQ(c.stopCount, factor);  // the arrival frame counts as standing
    }
}

TEST(GameCharacter, DiagonalMovesUseTheDiagonalPercentagesOnTheSlowerAxis) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    CurrentScreenState.diagonalSpeedX = 50;
    CurrentScreenState.diagonalSpeedY = 25;
    Game_Character c = StandingAt(4, 4);
    c.x = 5;
    c.y = 5;
    c.Update();
    // Down first with the y percentage (8 x 25 % = 2), then right with the full step only once the
    // row is reached, so with the x percentage (8 x 50 % = 4).
    EXPECT_EQ(c.realY, 256 + 2);
    EXPECT_EQ(c.realX, 256 + 4);
    CurrentScreenState.diagonalSpeedX = CurrentScreenState.diagonalSpeedY = 0;
    c.Update();
    EXPECT_EQ(c.realY, 258 + 1);  // never below one quarter pixel
    EXPECT_EQ(c.realX, 260 + 1);
}

TEST(GameCharacter, SpeedAndAnimationIndexesFromSavesAreClamped) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    Game_Character c = StandingAt(4, 4);
    c.moveSpeed = 300;
    c.animSpeed = -7;
    c.x = 6;
    c.Update();
    EXPECT_EQ(c.realX, 256 + 64);  // speed 6: 64 quarter pixels a frame
    EXPECT_EQ(CharacterAnimation.At(-7), 0);
    EXPECT_EQ(CharacterAnimation.At(99), 84);
}

TEST(GameCharacter, FrequencyGateIsComputedIn64Bits) {
    MapGlobals globals;
    Game_Character c;
    c.moveFrequency = 6;  // 6^2 x 20 = 720
    c.stopCount = 720;
    EXPECT_FALSE(c.StopCountPassesFrequencyGate());
    c.stopCount = 721;
    EXPECT_TRUE(c.StopCountPassesFrequencyGate());
    c.moveFrequency = 32767;  // 32767^2 x 20 passes 32 bits
    c.stopCount = 2147483647;
    EXPECT_FALSE(c.StopCountPassesFrequencyGate());
}

TEST(GameCharacter, JumpArcFrameByFrame) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    Game_Character c = StandingAt(4, 4);
    ASSERT_TRUE(c.Jump(2, 0));
    EXPECT_EQ(c.jumpPeak, 7);  // (2 - speed 3 + 15) / 2
    EXPECT_EQ(c.jumpCount, 14);
    EXPECT_EQ(c.direction, kDirectionRight);
    // realX eases from 256 to 384; the arc lifts the sprite by (|count - 7|^2 - 49) * 3 / 5 pixels.
    const std::vector<JumpFrame> expected = {{265, -7},  {274, -14}, {283, -19}, {292, -24}, {301, -27},
                                             {310, -28}, {319, -29}, {328, -28}, {337, -27}, {346, -24},
                                             {355, -19}, {364, -14}, {374, -7},  {384, 0}};
    const int32_t ground = c.ScreenY(false);
    for (size_t i = 0; i < expected.size(); ++i) {
        c.Update();
        EXPECT_EQ(c.realX, expected[i].realX) << "frame " << i + 1;
        EXPECT_EQ(c.ScreenY(false) - ground, expected[i].lift) << "frame " << i + 1;
    }
    EXPECT_FALSE(c.IsJumping());
    EXPECT_FALSE(c.IsMoving());

    // At FrameTimeFactor 2 the count falls by two a frame and the jump lands in half the frames.
    FrameTimeFactor = 2;
    Game_Character d = StandingAt(4, 4);
    ASSERT_TRUE(d.Jump(2, 0));
    std::vector<int32_t> xs;
    while (d.IsJumping()) {
        d.Update();
        xs.push_back(d.realX);
    }
    EXPECT_EQ(xs, (std::vector<int32_t>{265, 275, 287, 300, 316, 338, 384}));
}

TEST(GameCharacter, JumpOnTheSpotAlwaysLands) {
    MapGlobals globals;
    TestMap map(20, 15);
    map.SetFlags(TestMap::AutotileChip(0), kTileWall);  // every cell is a wall
    map.Apply();
    Game_Character c = StandingAt(4, 4);
    c.moveSpeed = 1;
    c.direction = kDirectionUp;
    EXPECT_TRUE(c.Jump(0, 0));  // no turn and no passability test
    EXPECT_EQ(c.direction, kDirectionUp);
    EXPECT_EQ(c.jumpPeak, 7);
    int frames = 0;
    while (c.IsJumping()) {
        c.Update();
        ++frames;
    }
    EXPECT_EQ(frames, 14);
    EXPECT_EQ(c.realX, 256);
    EXPECT_EQ(c.realY, 256);
    EXPECT_FALSE(c.Jump(2, 0));  // a real jump into a wall is refused
}

TEST(GameCharacter, WalkingPatternsForThreeAndFiveFrames) {
    for (int frames : {3, 5}) {
        MapGlobals globals;
        TheBasicSettings.byteSettings[BasicSettings::kByteCharacterFrames] = static_cast<int8_t>(frames);
        TestMap(40, 15).Apply();
        Game_Character c = StandingAt(2, 4);
        c.animSpeed = 1;
        c.x = 60;  // a long walk
        std::vector<int> patterns;
        for (int i = 0; i < 100 && patterns.size() < 8; ++i) {
            int before = c.pattern;
            c.Update();
            if (c.pattern != before || patterns.empty()) patterns.push_back(c.pattern);
        }
        const std::vector<int> expected =
            frames == 3 ? std::vector<int>{1, 2, 1, 0, 1, 2, 1, 0} : std::vector<int>{2, 3, 4, 3, 2, 1, 0, 1};
        EXPECT_EQ(patterns, expected) << frames << " frames";
    }
}

TEST(GameCharacter, FiveFrameTableIsHalvedOncePerRun) {
    MapGlobals globals;
    TheBasicSettings.byteSettings[BasicSettings::kByteCharacterFrames] = 5;
    TestMap(20, 15).Apply();
    Game_Character a = StandingAt(0, 0);
    Game_Character b = StandingAt(2, 0);
    a.Update();
    b.Update();
    const std::vector<int32_t> halved(CharacterAnimation.frames, CharacterAnimation.frames + kSpeedLevels);
    EXPECT_EQ(halved, (std::vector<int32_t>{0, 3, 5, 8, 12, 40, 63}));
    // A three-frame game later in the same run keeps the adjusted table.
    TheBasicSettings.byteSettings[BasicSettings::kByteCharacterFrames] = 3;
    a.Update();
    EXPECT_EQ(CharacterAnimation.At(1), 3);
}

TEST(GameCharacter, StandingReturnsToTheRestingPattern) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    Game_Character c = StandingAt(4, 4);
    c.animSpeed = 1;  // a pattern change after more than 6 frames of animation time
    c.pattern = 0;
    std::vector<int> patterns;
    for (int i = 0; i < 8; ++i) {
        c.Update();
        patterns.push_back(c.pattern);
    }
    // Standing still, the animation time grows only while the pattern differs from the resting
    // one; at the next tick the resting pattern returns (stopCount passed FrameTimeFactor).
    EXPECT_EQ(patterns, (std::vector<int>{0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(c.animStep, 0);
}

TEST(GameCharacter, EffectsCountDown) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    Game_Character c = StandingAt(4, 4);
    c.StartFlash(0xFF0000, 3);
    c.StartColorLoop(0x646464, 0, 2);
    c.StartOpacityFade(-100, 4);
    std::vector<int> flash, loop, opacity;
    for (int i = 0; i < 5; ++i) {
        c.Update();
        flash.push_back(c.flashFramesLeft);
        loop.push_back(c.colorLoopCounter);
        opacity.push_back(c.OpacityOffset());
    }
    EXPECT_EQ(flash, (std::vector<int>{2, 1, 0, 0, 0}));
    EXPECT_EQ(loop, (std::vector<int>{1, 2, 3, 0, 1}));  // mode 0 runs over 2 x frames
    EXPECT_EQ(opacity, (std::vector<int>{-25, -50, -75, -100, -100}));
    // A fade started midway starts from the current offset.
    c.StartOpacityFade(0, 2);
    EXPECT_EQ(c.OpacityOffset(), -100);
    c.StartColorLoop(0, 1, 3);
    loop.clear();
    for (int i = 0; i < 4; ++i) {
        c.Update();
        loop.push_back(c.colorLoopCounter);
    }
    EXPECT_EQ(loop, (std::vector<int>{1, 2, 0, 1}));  // mode 1 restarts after `frames`
}

TEST(GameCharacter, ShakeSwingsAndTheEndlessShakeNeverStops) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    Game_Character c = StandingAt(4, 4);
    c.StartShake(4, 2, 2, 2);
    std::vector<int> offsets;
    for (int i = 0; i < 9; ++i) {
        c.Update();
        offsets.push_back(c.shakeOffsetX);
    }
    // Two half swings of four frames: out and back on the negative side (even count), then on
    // the positive side, then still.
    EXPECT_EQ(offsets, (std::vector<int>{0, -2, -4, -2, 0, 2, 4, 2, 0}));
    EXPECT_EQ(c.shakeCount, 0);

    c.StartShake(4, 0, kEndlessShakeCount, 1);
    std::vector<int> counts;
    for (int i = 0; i < 6; ++i) {
        c.Update();
        counts.push_back(c.shakeCount);
    }
    EXPECT_EQ(counts, (std::vector<int>{100000, 100001, 100001, 100000, 100000, 100001}));
}

TEST(GameCharacter, GraphicLayoutsAndErasedEvents) {
    MapGlobals globals;
    const struct {
        const char* name;
        int layout;
    } cases[] = {{"hero.png", 0},  {"boxT.png", 1},  {"boxT.PNG", 1},
                 {"bigTX.png", 2}, {"one$.PNG", -1}, {"boxT.png$.png", -1}};
    Game_Character c;
    for (const auto& k : cases) {
        ShellState.EventSpriteRefreshPending = 0;
        c.SetGraphic(k.name);
        EXPECT_EQ(c.layoutKind, k.layout) << k.name;
        EXPECT_EQ(c.graphicFile, k.name);
        EXPECT_EQ(ShellState.EventSpriteRefreshPending, 1);
    }
    Game_Character erased;
    erased.characterId = 3;
    erased.erased = 1;
    erased.SetGraphic("ghost.png");
    erased.SetOverlayGraphic("hat.png", 1);
    EXPECT_EQ(erased.graphicFile, "");
    EXPECT_TRUE(erased.overlayGraphics.empty());
    Player.erased = 1;
    Player.SetGraphic("hero.png");
    EXPECT_EQ(Player.graphicFile, "hero.png");

    c.SetOverlayGraphic("hat.png", 9);  // clamped to layer 5
    EXPECT_EQ(c.overlayGraphics, (std::vector<std::string>{"", "", "", "", "hat.png"}));
    c.SetOverlayGraphic("", 5);  // trailing empty layers are dropped
    EXPECT_TRUE(c.overlayGraphics.empty());
}

TEST(GameCharacter, ScreenCoordinatesWrapOnLoopingMaps) {
    MapGlobals globals;
    TestMap map(30, 20);
    map.Loop(true, true).Apply();
    CurrentMap.displayX = 4 * 900;  // 960-pixel map, the screen 60 pixels from its right end
    CurrentMap.displayY = 0;
    Game_Character c = StandingAt(2, 4);  // pixel x 32
    EXPECT_EQ(c.ScreenX(false), 32 - 900 + 16);
    EXPECT_EQ(c.ScreenX(true), 32 - 900 + 16 + 960);
    EXPECT_EQ(c.ScreenY(true), 64 + 32);
    CurrentMap.loopX = 0;
    EXPECT_EQ(c.ScreenX(true), 32 - 900 + 16);
    // Quarter pixels round up, also below zero.
    c.realX = -5;
    CurrentMap.displayX = 0;
    EXPECT_EQ(c.ScreenX(false), -1 + 16);
    c.realY = HalfTilesToQuarterPixels(38);  // the last row but one of a 640-pixel map
    CurrentMap.displayY = 4 * 200;
    EXPECT_EQ(c.ScreenZ(), 608 - 200 + 32);
    c.realY = HalfTilesToQuarterPixels(39);  // past the rows that follow the display: drawn one map above
    EXPECT_EQ(c.ScreenZ(), 624 - 200 + 32 - 640);
}

}  // namespace
