// Part D of a save: the player, the five followers, the party flags and the step histories that
// the followers walk. The writer writes the current format; the reader follows the older formats
// by SaveFormatVersion and checks every count against the bytes that are left.
#include <algorithm>

#include "data/data_cursor.h"
#include "map/game_player.h"

namespace {

// The format that added the pixel-step histories.
constexpr int32_t kFormatPixelSteps = 138;
// Bytes of one pixel step in the data (two int32).
constexpr int64_t kPixelStepBytes = 8;

// Marks the save as damaged.
bool Damaged() {
    SaveDataCursor.overrun = true;
    return false;
}

// An int32 count followed by that many int32 values.
bool ReadIntList(std::vector<int32_t>& out) {
    SaveCursor& c = SaveDataCursor;
    int32_t count = 0;
    if (!c.ReadInt32(count) || !c.FitsCount(count, 4) || !c.ChargeBlock(count, 4)) return false;
    std::vector<int32_t> values(static_cast<size_t>(count), 0);
    for (int32_t& value : values)
        if (!c.ReadInt32(value)) return false;
    out = std::move(values);
    return true;
}

}  // namespace

void Game_Player::WriteSave() const {
    SaveCursor& c = SaveDataCursor;
    Game_Character::WriteSave();
    // The party always has five followers; a record that held more writes the first five only.
    const size_t followerCount = std::min(followers.size(), static_cast<size_t>(kFollowerCount));
    c.WriteInt32(static_cast<int32_t>(followerCount));
    for (size_t i = 0; i < followerCount; ++i) followers[i].WriteSave();
    c.WriteUint8(moveTogether);
    c.WriteUint8(playerFlag);
    c.WriteInt32(static_cast<int32_t>(stepHistory.size()));
    for (int32_t direction : stepHistory) c.WriteInt32(direction);
    // The two pixel histories are written in pairs; should they differ in length, the shorter
    // one sets the count, so that the count always matches the pairs that follow.
    const size_t pairs = std::min(pixelStepHistoryX.size(), pixelStepHistoryY.size());
    c.WriteInt32(static_cast<int32_t>(pairs));
    for (size_t i = 0; i < pairs; ++i) {
        c.WriteInt32(pixelStepHistoryX[i]);
        c.WriteInt32(pixelStepHistoryY[i]);
    }
}

bool Game_Player::ReadSave() {
    SaveCursor& c = SaveDataCursor;
    if (!Game_Character::ReadSave()) return false;

    // Every reader of the party expects exactly five followers (-3 to -7): a count above five is
    // read whole but only the first five records are kept; a smaller count leaves the remaining
    // followers as they were. A negative count, or one the data cannot hold, is damage.
    int32_t count = 0;
    if (!c.ReadInt32(count)) return false;
    if (!c.FitsCount(count, kMinCharacterSaveBytes)) return Damaged();
    followers.resize(kFollowerCount);
    for (int32_t i = 0; i < count; ++i) {
        if (i < kFollowerCount) {
            if (!followers[static_cast<size_t>(i)].ReadSave()) return false;
        } else {
            Game_Character surplus;
            if (!surplus.ReadSave()) return false;
        }
    }

    if (!c.ReadUint8(moveTogether) || !c.ReadUint8(playerFlag)) return false;
    if (!ReadIntList(stepHistory)) return false;

    if (SaveFormatVersion >= kFormatPixelSteps) {
        int32_t pairs = 0;
        if (!c.ReadInt32(pairs) || !c.FitsCount(pairs, kPixelStepBytes) || !c.ChargeBlock(pairs, 4) ||
            !c.ChargeBlock(pairs, 4))
            return false;
        std::vector<int32_t> xs(static_cast<size_t>(pairs), 0);
        std::vector<int32_t> ys(static_cast<size_t>(pairs), 0);
        for (size_t i = 0; i < xs.size(); ++i)
            if (!c.ReadInt32(xs[i]) || !c.ReadInt32(ys[i])) return false;
        pixelStepHistoryX = std::move(xs);
        pixelStepHistoryY = std::move(ys);
    }
    return true;
}
