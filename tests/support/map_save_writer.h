// Writers of the map scene's save parts for tests, byte by byte from the stored layouts (never
// by the readers under test): the character record and part A (the map state), in any of the
// formats the readers accept, so that saves of older program versions can be made on demand.
//
//   CharacterRecordContent hero;
//   hero.x = 8;
//   ByteWriter out;
//   WriteCharacterRecord(out, hero, 137);   // the rows a format-137 save holds
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/move_route.h"
#include "support/data_file_writer.h"

namespace testsupport {

// The fields of a character record, in the order the record stores them.
struct CharacterRecordContent {
    int32_t characterId = 3;
    int32_t x = 8;
    int32_t y = 6;
    int32_t altitude = 0;
    uint8_t erased = 0;
    int32_t tileGraphic = -1;
    std::string graphicFile;
    int16_t opacity = 255;
    int16_t blendMode = 0;
    int16_t direction = 2;
    int16_t pattern = 1;
    uint8_t routeForced = 0;
    uint8_t through = 0;
    MoveRoute route;
    MoveRoute savedRoute;
    int16_t moveType = 0;
    int16_t moveSpeed = 3;
    int16_t moveFrequency = 6;
    int16_t animSpeed = 2;
    int16_t routeIndex = 0;
    int16_t savedRouteIndex = 0;
    uint8_t directionFix = 0;
    uint8_t alwaysOnTop = 0;
    uint8_t locked = 0;
    std::vector<int32_t> reservedList;
    // Format 112 on.
    uint8_t walkAnime = 1;
    uint8_t stepAnime = 0;
    // Format 115 on: colour, frames, counter, mode.
    std::array<int32_t, 4> colorLoop{};
    // Format 120 on.
    int32_t stepUnit = 1;
    // Format 133 on: target, duration, frames left.
    std::array<int32_t, 3> opacityFade{};
    // Format 138 on.
    std::vector<std::string> overlays;
    int32_t fixedCell = 0;
    uint8_t useMaskScreen = 0;
    int32_t pixelOffsetX = 0;
    int32_t pixelOffsetY = 0;
    // Format 139 on.
    int32_t keepWalkAnimation = 0;
    // Format 140 on.
    int16_t restPattern = 1;
    int16_t pageDirection = 2;
};

// The rows of the record that a save of `format` holds.
void WriteCharacterRecord(ByteWriter& out, const CharacterRecordContent& record, int format);

// The fields of part A.
struct MapPartContent {
    int32_t mapId = 1;
    int32_t displayX = 0;
    int32_t displayY = 0;
    // Format 105 on: the size in tiles and 3 x width x height TileIds (layer by layer, x outer, y
    // inner); empty tiles write the single -1 of a save that left them out.
    int32_t width = 2;
    int32_t height = 2;
    std::vector<int32_t> tiles;
    std::string tilesetImage = "tiles.png";
    // As many names as the format stores are written (7, 15 or 31); missing ones are empty.
    std::vector<std::string> autotileImages;
    // One byte each before format 100.
    std::vector<int32_t> tileFlags;
    std::vector<CharacterRecordContent> events;
    // Format 114 on: target x, start x, target y, start y, target %, start %, duration, frames
    // left, x, y, %.
    std::array<int32_t, 11> zoom{0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100};
    std::vector<int32_t> reservedList;
};

std::vector<uint8_t> MapPartBytes(const MapPartContent& part, int format);

// The fields of part D: the player's record, the followers' records, the party flags and the step
// histories the followers walk.
struct PlayerPartContent {
    CharacterRecordContent player;
    std::vector<CharacterRecordContent> followers = std::vector<CharacterRecordContent>(5);
    uint8_t moveTogether = 0;
    uint8_t playerFlag = 0;
    std::vector<int32_t> stepHistory;
    // Format 138 on: (x, y) pixel steps.
    std::vector<std::array<int32_t, 2>> pixelSteps;
    // Written in place of the follower count (to make damaged data).
    std::optional<int32_t> followerCount;
};

std::vector<uint8_t> PlayerPartBytes(const PlayerPartContent& part, int format);

// Runs a save writer as a save does, a measuring pass and then the writing pass, and returns the
// bytes written; empty when the two passes do not end at the same position.
std::vector<uint8_t> WriteSavePasses(const std::function<void()>& write);
// Points SaveDataCursor at `bytes` (UTF-8 text) and SaveFormatVersion at `format`, for a reader.
void StartSaveReading(const std::vector<uint8_t>& bytes, int format);

}  // namespace testsupport
