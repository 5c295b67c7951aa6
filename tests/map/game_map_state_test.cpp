#include "map/game_map_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/error_front.h"
#include "core/run_values.h"
#include "data/common_event.h"
#include "data/data_cursor.h"
#include "data/database.h"
#include "interpreter/character_access.h"
#include "interpreter/variable_store.h"
#include "services/sound_manager.h"
#include "shell/frame_update.h"
#include "shell/outer_loop.h"
#include "shell/startup.h"
#include "state/shell_state.h"
#include "support/data_path_scope.h"
#include "support/database_writer.h"
#include "support/game_folder_writer.h"
#include "support/map_fixture.h"
#include "support/map_save_writer.h"
#include "support/records_writer.h"
#include "support/temp_folder.h"

namespace {

using namespace testsupport;

struct Display {
    int32_t x, y;
    bool operator==(const Display&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Display& d) {
    return out << "(" << d.x << ", " << d.y << ")";
}

// 300 quarter pixels right and 100 up at speed 4: the base step 2^5 spread by the direction,
// 30 and 10 a frame for ten frames.
std::vector<Display> ScrollFrames() {
    CurrentMap.displayX = 1200;
    CurrentMap.displayY = 40;
    CurrentMap.StartScroll(300, -100, 4);
    EXPECT_EQ(CurrentMap.scrollStepX, 30);
    EXPECT_EQ(CurrentMap.scrollStepY, 10);
    std::vector<Display> frames;
    for (int i = 0; i < 11; ++i) {
        CurrentMap.Update();
        frames.push_back({CurrentMap.displayX, CurrentMap.displayY});
    }
    EXPECT_FALSE(CurrentMap.IsScrolling());
    return frames;
}

TEST(MapState, ScrollTableOnBoundedAndLoopingMaps) {
    MapGlobals globals;
    // 30 x 20 tiles (960 x 640 pixels) under a 640 x 480 screen: the display stops at x 1280.
    TestMap(30, 20).Apply();
    EXPECT_EQ(ScrollFrames(), (std::vector<Display>{{1230, 30},
                                                    {1260, 20},
                                                    {1280, 10},
                                                    {1280, 0},
                                                    {1280, 0},
                                                    {1280, 0},
                                                    {1280, 0},
                                                    {1280, 0},
                                                    {1280, 0},
                                                    {1280, 0},
                                                    {1280, 0}}));
    // Looping both ways: right and down add without wrapping, left and up wrap at the map size.
    TestMap(30, 20).Loop(true, true).Apply();
    EXPECT_EQ(ScrollFrames(), (std::vector<Display>{{1230, 30},
                                                    {1260, 20},
                                                    {1290, 10},
                                                    {1320, 0},
                                                    {1350, 2550},
                                                    {1380, 2540},
                                                    {1410, 2530},
                                                    {1440, 2520},
                                                    {1470, 2510},
                                                    {1500, 2500},
                                                    {1500, 2500}}));
}

TEST(MapState, ScrollStepsAndDisplayLimits) {
    MapGlobals globals;
    TestMap(30, 20).Apply();
    CurrentMap.StartScroll(0, 0, 4);
    EXPECT_EQ(CurrentMap.scrollRemainX, 0);
    EXPECT_EQ(CurrentMap.scrollStepX, 1);
    EXPECT_EQ(CurrentMap.scrollStepY, 1);
    EXPECT_FALSE(CurrentMap.IsScrolling());

    CurrentMap.StartScroll(1000, 0, 8);  // at once
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.displayX, 1000);
    EXPECT_FALSE(CurrentMap.IsScrolling());
    CurrentMap.StartScroll(1000, 0, 9);  // speed 9 steps 2^9
    EXPECT_EQ(CurrentMap.scrollStepX, 512);
    CurrentMap.StartScroll(-2147483647 - 1, 2147483647, 40);  // no overflow anywhere
    EXPECT_GE(CurrentMap.scrollStepX, 1);
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.displayX, 0);

    // A map narrower than the screen never scrolls right.
    TestMap(10, 10).Apply();
    CurrentMap.ScrollRight(400);
    EXPECT_EQ(CurrentMap.displayX, 0);
}

struct ShakeFrame {
    int32_t value, offset;
    bool operator==(const ShakeFrame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ShakeFrame& f) {
    return out << "{" << f.value << ", " << f.offset << "}";
}

// A horizontal shake of amplitude 2^2 and speed 2^3 for 6 frames, sampled for `frames` frames;
// the offset is the tile-size setting (32) x value / 2048.
std::vector<ShakeFrame> ShakeFrames(int frames) {
    CurrentMap.StartShake(2, 3, 1, 6);
    std::vector<ShakeFrame> seen;
    for (int i = 0; i < frames; ++i) {
        CurrentMap.Update();
        seen.push_back({CurrentMap.shakeValueX, CurrentMap.shakeOffsetX});
    }
    return seen;
}

TEST(MapState, ShakeTableAtBothFrameFactors) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    // The step is 8 x 4 x 64 / FrameTimeFactor / 10: 204 at factor 1, 102 at factor 2. The value
    // turns beyond 4 x 128 and, once the frames run out, runs back to 0 and stays there.
    EXPECT_EQ(ShakeFrames(8),
              (std::vector<ShakeFrame>{{204, 3}, {408, 6}, {612, 9}, {408, 6}, {204, 3}, {0, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(CurrentMap.shakeFramesX, 0);
    FrameTimeFactor = 2;
    EXPECT_EQ(ShakeFrames(13), (std::vector<ShakeFrame>{{102, 1},
                                                        {204, 3},
                                                        {306, 4},
                                                        {408, 6},
                                                        {510, 7},
                                                        {612, 9},
                                                        {510, 7},
                                                        {408, 6},
                                                        {306, 4},
                                                        {204, 3},
                                                        {102, 1},
                                                        {0, 0},
                                                        {0, 0}}));
    // The vertical axis is the same with axis 0.
    CurrentMap.StartShake(2, 3, 0, 6);
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.shakeValueY, 102);
    EXPECT_EQ(CurrentMap.shakeOffsetY, 1);
}

TEST(MapState, ShakeStopsEndsAndNeverEnds) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    CurrentMap.StartShake(2, 3, 1, 6);
    for (int i = 0; i < 3; ++i) CurrentMap.Update();  // 612, turning
    CurrentMap.StopShake();
    std::vector<int32_t> values;
    for (int i = 0; i < 4; ++i) {
        CurrentMap.Update();
        values.push_back(CurrentMap.shakeValueX);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{408, 204, 0, 0}));  // runs back to 0, never across it

    // A shake of 0 frames runs one frame of its own and then decays from wherever it is.
    CurrentMap.StartShake(2, 3, 1, 6);
    CurrentMap.Update();
    CurrentMap.Update();
    CurrentMap.StartShake(2, 3, 1, 0);
    values.clear();
    for (int i = 0; i < 5; ++i) {
        CurrentMap.Update();
        values.push_back(CurrentMap.shakeValueX);
    }
    EXPECT_EQ(values, (std::vector<int32_t>{612, 408, 204, 0, 0}));

    CurrentMap.StartShake(2, 3, 1, kEndlessShakeFrames);
    for (int i = 0; i < 50; ++i) CurrentMap.Update();
    EXPECT_EQ(CurrentMap.shakeFramesX, kEndlessShakeFrames + 1);
    EXPECT_NE(CurrentMap.shakeValueX, 0);

    // Exponents far beyond the ordinary range saturate instead of overflowing.
    CurrentMap.StartShake(40, 40, 1, 3);
    for (int i = 0; i < 3; ++i) CurrentMap.Update();
    EXPECT_EQ(CurrentMap.shakeAmplitudeX, 2147483647);
    CurrentMap.StartShake(7, 2, 5, 3);  // another axis does nothing
    EXPECT_EQ(CurrentMap.shakeAmplitudeX, 2147483647);
}

struct ZoomFrame {
    int32_t x, y, percent;
    bool operator==(const ZoomFrame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ZoomFrame& f) {
    return out << "{" << f.x << ", " << f.y << ", " << f.percent << "}";
}

TEST(MapState, ZoomTable) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    std::vector<ZoomFrame> seen;
    auto step = [&] {
        CurrentMap.Update();
        seen.push_back({CurrentMap.zoomX, CurrentMap.zoomY, CurrentMap.zoomPercent});
    };
    // From rest (100 %) the new centre is also the start centre.
    CurrentMap.StartZoom(100, 50, 200, 4);
    step();
    step();
    // Halfway (150 %) a new zoom starts from the current centre and percentage.
    CurrentMap.StartZoom(300, 200, 100, 2);
    EXPECT_EQ(CurrentMap.zoomStartPercent, 150);
    EXPECT_EQ(CurrentMap.zoomStartX, 100);
    step();
    step();
    step();
    EXPECT_EQ(seen, (std::vector<ZoomFrame>{
                        {100, 50, 125}, {100, 50, 150}, {200, 125, 125}, {300, 200, 100}, {300, 200, 100}}));
    // A duration of 0 with frames left (a damaged save) divides by 1.
    CurrentMap.zoomFramesLeft = 5;
    CurrentMap.zoomDuration = 0;
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.zoomFramesLeft, 4);
}

TEST(MapState, UpdateOrder) {
    MapGlobals globals;
    TestMap(20, 15).Apply();
    Variables.selfVariableMap = -1;
    CurrentMap.refreshRequested = 1;
    ShellState.FrameCommandCount = 77;
    CurrentMap.frameCounter = kFrameCounterModulus - 1;
    CurrentMap.events.push_back(EventAt(0, 2, 2));
    CurrentMap.events[0].x = 3;  // walks half a tile
    CurrentMap.Update();
    EXPECT_EQ(CurrentMap.refreshRequested, 0);
    EXPECT_EQ(Variables.selfVariableMap, 1);
    EXPECT_EQ(ShellState.FrameCommandCount, 0);
    EXPECT_EQ(CurrentMap.frameCounter, 0);
    EXPECT_EQ(CurrentMap.events[0].realX, 2 * 64 + 8);

    // A load during an event's update stops the rest of the map's update.
    AbortFrameUpdate = 1;
    CurrentMap.Update();
    AbortFrameUpdate = 0;
    EXPECT_EQ(CurrentMap.frameCounter, 0);
    Variables.selfVariableMap = -1;
}

// A small game: the system database's map type with every field the map state reads, two map
// files and common events; the tile sets are given in memory.
class MapSetup : public ::testing::Test {
protected:
    void SetUp() override {
        savedSystem_ = SystemDatabase;
        savedCommonEvents_ = CommonEventList;
        DbTypeSpec maps;
        maps.name = "Maps";
        maps.fields = {{"File", true, 0},     {"BGM", false, 0},         {"BGS", false, 0},
                       {"Loop", false, 0},    {"Panorama", false, 0},    {"BGM file", true, 0},
                       {"BGS file", true, 0}, {"Panorama text", true, 0}};
        maps.dataNames = {"None", "Field", "Broken", "Missing"};
        maps.entries = {{{-1, -1, 0, -1}, {"", "", "", ""}},
                        {{-2, -2, 3, -3}, {"Map001.mps", "", "", "sky.png\r\n4\n-2x\n3"}},
                        {{-2, -2, 1, 5}, {"Map002.mps", "", "", ""}},
                        {{-2, -2, 0, -1}, {"Map003.mps", "", "", ""}}};
        DbFileSpec system;
        system.types = {maps};
        folder_.Write("BasicData/SysDataBase.dat", AsText(DatabaseDatFile(system)));
        folder_.Write("BasicData/SysDataBase.project", AsText(DatabaseProjectFile(system)));
        MapFileContent field;
        field.width = 4;
        field.height = 3;
        field.tilesetNumber = 1;
        for (int i = 0; i < 36; ++i) field.tiles.push_back(i);
        field.events = {Event(4, 1, 2, {Page({Command(0)})}, "Guard"), Event(2, 3, 0, {Page({Command(0)})}, "Door"),
                        Event(6, 0, 0, {Page({Command(0)})}, "Guard")};
        folder_.Write("Map001.mps", AsText(MapFileBytes(field)));
        MapFileContent broken = field;
        broken.tilesetNumber = 7;  // no such tile set
        folder_.Write("Map002.mps", AsText(MapFileBytes(broken)));
        scope_.emplace(folder_.Path() + "/");
        ASSERT_TRUE(LoadDatabase(SystemDatabase, "BasicData/SysDataBase"));

        CommonEventList = CommonEventTable();
        ResizeCommonEventList(5);
        CommonEventList[1].trigger = 0x12;  // parallel while a condition holds
        CommonEventList[3].trigger = 0x03;  // parallel always
        CommonEventList[4].trigger = 0x01;  // autorun

        CurrentMap.tilesets.tilesets.resize(2);
        TilesetRecord& tiles = CurrentMap.tilesets.tilesets[1];
        tiles.imageFiles[0] = "field.png";
        tiles.imageFiles[5] = "water.png";
        tiles.chipFlags.assign(40, 0);
        tiles.chipFlags[33] = kTileWall;
    }

    void TearDown() override {
        scope_.reset();
        SystemDatabase = savedSystem_;
        CommonEventList = savedCommonEvents_;
    }

    MapGlobals globals_;
    TempFolder folder_;
    std::optional<DataPathScope> scope_;
    Database savedSystem_;
    CommonEventTable savedCommonEvents_;
};

TEST_F(MapSetup, EntersAMapFromItsFileAndTheSystemDatabase) {
    CurrentMap.displayX = 400;
    CurrentMap.scrollRemainX = 50;
    CurrentMap.Setup(1);
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);
    EXPECT_EQ(CurrentMap.mapId, 1);
    EXPECT_EQ(CurrentMap.Width(), 4);
    EXPECT_EQ(CurrentMap.mapData.tiles[2][3][2], 35);
    EXPECT_EQ(CurrentMap.tilesetImage, "field.png");
    EXPECT_EQ(CurrentMap.autotileImages[4], "water.png");
    EXPECT_EQ(CurrentMap.tileFlags[33], kTileWall);
    EXPECT_EQ(CurrentMap.tileFlagsBackup, CurrentMap.tileFlags);
    EXPECT_EQ(CurrentMap.displayX, 0);
    EXPECT_EQ(CurrentMap.scrollRemainX, 0);
    EXPECT_EQ(CurrentMap.scrollStepX, 4);
    EXPECT_TRUE(CurrentMap.loopX && CurrentMap.loopY);

    // Events in id order (the map file keeps them sorted), each placed on its tile.
    ASSERT_EQ(CurrentMap.events.size(), 3u);
    EXPECT_EQ(CurrentMap.events[0].characterId, 2);
    EXPECT_EQ(CurrentMap.events[0].x, 6);
    EXPECT_EQ(CurrentMap.events[1].characterId, 4);
    EXPECT_EQ(CurrentMap.events[1].y, 4);
    EXPECT_EQ(CurrentMap.eventIdByName.at("Guard"), 6);  // the later record of a name wins
    EXPECT_EQ(CurrentMap.eventIdByName.at("Door"), 2);

    // Runners for the parallel common events, built once and kept across map changes.
    ASSERT_EQ(CurrentMap.runners.size(), 2u);
    EXPECT_EQ(CurrentMap.runners[0].commonEvent, 1);
    EXPECT_EQ(CurrentMap.runners[1].commonEvent, 3);
    CurrentMap.runners[0].commonEvent = 99;
    CurrentMap.Setup(1);
    EXPECT_EQ(CurrentMap.runners[0].commonEvent, 99);

    // The panorama named by text: "\r" removed, the numbers read from the leading digits.
    EXPECT_EQ(CurrentScreenState.panoramaNumber, -2);
    EXPECT_EQ(CurrentScreenState.panoramaImageName, "sky.png");
    EXPECT_EQ(CurrentScreenState.panoramaSpeedX, 4);
    EXPECT_EQ(CurrentScreenState.panoramaSpeedY, -2);
    EXPECT_EQ(CurrentScreenState.panoramaParallax, 3);
    EXPECT_EQ(ShellState.PanoramaFilePending, 1);
}

TEST_F(MapSetup, AMissingTileSetIsADamagedMapNotAStrayRead) {
    CurrentMap.Setup(1);
    const Game_MapState before = CurrentMap;
    testing::internal::CaptureStderr();
    CurrentMap.Setup(2);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("Map002.mps"), std::string::npos);
    EXPECT_EQ(ShellState.SceneState, kSceneEnd);
    EXPECT_EQ(CurrentMap.mapId, 2);
    EXPECT_EQ(CurrentMap.Width(), before.Width());
    EXPECT_EQ(CurrentMap.events.size(), before.events.size());
    EXPECT_EQ(CurrentMap.tileFlags, before.tileFlags);

    ShellState.SceneState = kSceneRunning;
    testing::internal::CaptureStderr();
    CurrentMap.Setup(3);  // no file at all
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ShellState.SceneState, kSceneEnd);
}

TEST_F(MapSetup, ReloadTilesTakesTheLayersWithTheirSize) {
    CurrentMap.mapData = MapData();
    CurrentMap.mapData.tiles[0][0][0] = 5;
    CurrentMap.ReloadTiles(1);
    EXPECT_EQ(CurrentMap.mapId, 1);
    EXPECT_EQ(CurrentMap.Width(), 4);
    EXPECT_EQ(CurrentMap.mapData.tiles[0].size(), 4u);
    EXPECT_EQ(CurrentMap.mapData.tiles[0][0][0], 0);
    EXPECT_TRUE(CurrentMap.events.empty());  // only the layers
}

TEST_F(MapSetup, LoadingASaveOfAMapThatLostEventsWarns) {
    MapPartContent part;
    part.mapId = 1;
    part.width = 4;
    part.height = 3;
    part.tiles.assign(36, 1);
    part.events.resize(5);
    for (int i = 0; i < 5; ++i) part.events[static_cast<size_t>(i)].characterId = i;
    StartSaveReading(MapPartBytes(part, kMapSaveFormat), kMapSaveFormat);
    ErrorPopupHistory().clear();
    Game_MapState map;
    map.tilesets = CurrentMap.tilesets;
    ASSERT_TRUE(map.ReadSave(true));
    ASSERT_EQ(ErrorPopupHistory().size(), 1u);
    EXPECT_EQ(map.events.size(), 5u);
    EXPECT_EQ(map.events[4].characterId, 4);
    EXPECT_EQ(map.mapData.tiles[0][3][2], 1);  // the saved tiles over those of the file
}

// Events and their records are found by id as the first of the map's events with that id, on a map
// with repeated ids, after entering another map, after entering the first one again and after a
// save gave the same events other ids in place.
TEST_F(MapSetup, EventsAreFoundByIdThroughRepeatedIdsReloadsAndSaves) {
    MapFileContent crowd;
    crowd.width = 4;
    crowd.height = 3;
    crowd.tilesetNumber = 1;
    crowd.tiles.assign(36, 0);
    crowd.events = {Event(4, 0, 0, {Page({Command(0)})}, "first four"), Event(2, 1, 0, {Page({Command(0)})}, "two"),
                    Event(4, 2, 0, {Page({Command(0)})}, "second four"), Event(6, 3, 0, {Page({Command(0)})}, "six"),
                    Event(-3, 0, 1, {Page({Command(0)})}, "negative")};
    folder_.Write("Map003.mps", AsText(MapFileBytes(crowd)));
    auto found = [](int id) {
        const Game_Event* event = FindMapEvent(id);
        return event == nullptr ? std::string("none") : event->record.name;
    };
    auto recordOf = [](int id) {
        const int index = CurrentMap.mapData.FindEventIndex(id);
        return index < 0 ? std::string("none") : CurrentMap.mapData.events[static_cast<size_t>(index)].name;
    };

    CurrentMap.Setup(3);
    EXPECT_EQ(found(4), "first four");
    EXPECT_EQ(recordOf(4), "first four");
    EXPECT_EQ(found(6), "six");
    EXPECT_EQ(found(-3), "none");  // the interpreter names no event by a negative id
    EXPECT_EQ(recordOf(-3), "negative");
    EXPECT_EQ(found(5), "none");

    CurrentMap.Setup(1);
    EXPECT_EQ(found(4), "Guard");
    EXPECT_EQ(found(6), "Guard");
    EXPECT_EQ(found(2), "Door");
    EXPECT_EQ(recordOf(-3), "none");

    CurrentMap.Setup(3);
    EXPECT_EQ(found(2), "two");
    EXPECT_EQ(found(4), "first four");

    // The save renumbers the same five events in place: [4 2 4 9 6] over [-3 2 4 4 6], so that the
    // event found for 4 before still has that id but is no longer the first with it.
    MapPartContent part;
    part.mapId = 3;
    part.width = 4;
    part.height = 3;
    part.tiles.assign(36, 0);
    part.events.resize(5);
    const int32_t savedIds[] = {4, 2, 4, 9, 6};
    for (size_t i = 0; i < 5; ++i) part.events[i].characterId = savedIds[i];
    StartSaveReading(MapPartBytes(part, kMapSaveFormat), kMapSaveFormat);
    ASSERT_TRUE(CurrentMap.ReadSave(false));
    EXPECT_EQ(FindMapEvent(9), &CurrentMap.events[3]);
    EXPECT_EQ(FindMapEvent(4), &CurrentMap.events[0]);
    EXPECT_EQ(FindMapEvent(2), &CurrentMap.events[1]);
    EXPECT_EQ(FindMapEvent(6), &CurrentMap.events[4]);
    EXPECT_EQ(FindMapEvent(-3), nullptr);
}

TEST_F(MapSetup, AutoplayHandsTheVolumeToTheSoundManager) {
    CurrentMap.Setup(1);  // BGM and BGS -2: whatever plays goes on
    CurrentScreenState.bgmSettings[kSoundSettingVolume] = 80;
    CurrentScreenState.bgmVolumeCorrection = 50;
    CurrentScreenState.bgsSettings[kSoundSettingVolume] = 60;
    CurrentScreenState.bgsVolumeCorrection = 100;
    SoundManager.bgmVolume = 70;
    SoundManager.bgmFadeLeft = 5;
    CurrentMap.AutoplaySound();
    EXPECT_EQ(SoundManager.bgmVolume, 40);
    EXPECT_EQ(SoundManager.bgmStartVolume, 70);
    EXPECT_EQ(SoundManager.bgmFadeLeft, 0);
    EXPECT_EQ(SoundManager.bgsVolume, 60);
    SoundManager.bgmVolume = SoundManager.bgsVolume = 100;
    SoundManager.bgmStartVolume = SoundManager.bgsStartVolume = 0;
    SoundManager.bgmFadeLeft = SoundManager.bgsFadeLeft = kNoFade;
}

TEST(MapState, TestPlayReloadKeepsTheDisplay) {
    MapGlobals globals;
    const Database savedDatabases[] = {SystemDatabase, UserDatabase, VariableDatabase};
    const CommonEventTable savedCommonEvents = CommonEventList;
    TempFolder game;
    ASSERT_TRUE(WriteGameFolder(game.Path(), DemoGameContent()));
    {
        DataPathScope scope(game.Path() + "/Data/");
        CurrentMap.mapId = 1;
        CurrentMap.displayX = 123;
        CurrentMap.displayY = 45;
        CurrentMap.runners.emplace_back(7);
        CurrentScreenState.panoramaNumber = 3;
        CurrentMap.ReloadAllData();
    }
    EXPECT_EQ(ShellState.SceneState, kSceneTitle);  // nothing failed
    EXPECT_EQ(CurrentMap.mapId, 1);
    EXPECT_EQ(CurrentMap.Width(), 20);
    EXPECT_EQ(CurrentMap.tilesetImage, "MapChip/DemoTiles.png");
    EXPECT_EQ(CurrentMap.displayX, 123);
    EXPECT_EQ(CurrentMap.displayY, 45);
    EXPECT_TRUE(CurrentMap.runners.empty());  // the demo game has no parallel common events
    EXPECT_EQ(CurrentScreenState.panoramaNumber, -1);
    EXPECT_EQ(CommonEventNameIndex.at("Start"), 0);
    SystemDatabase = savedDatabases[0];
    UserDatabase = savedDatabases[1];
    VariableDatabase = savedDatabases[2];
    CommonEventList = savedCommonEvents;
    CommonEventNameIndex.clear();
}

}  // namespace
