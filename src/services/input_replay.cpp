/*
 * Records each frame's packed input flags as run-length pairs in two parallel lists, and hands
 * them back one frame at a time. While recording, equal frames gather in a pending run that
 * reaches the lists when the flags change, the run is full or a seed mark is added. Playback walks
 * the lists with a read position and eats the runs as it goes, so a record can be played once. The
 * outer loop must prepare the record at each pass, since that is where a recording gets its first
 * seed mark and a playback seeds the generator.
 */
#include "services/input_replay.h"

#include <algorithm>
#include <utility>

#include "catalogue/message_catalogue.h"
#include "core/error_front.h"
#include "data/data_cursor.h"
#include "platform/crt.h"
#include "services/game_random.h"

uint8_t ReplayPlaybackOn = 0;
uint8_t ReplayEnded = 0;
// Built before main, so its first seed mark holds the generator's first state.
InputReplay ActiveInputReplay;

namespace {
// Seed checks this close to the start are not compared: the record's own seed marks stand there.
constexpr size_t kFirstCheckedIndex = 10;
// Every pair of part G takes at least two bytes (a code and a one-byte value).
constexpr int64_t kSmallestPairBytes = 2;
}  // namespace

InputReplay::InputReplay() {
    AddSeedMark(GameRandom(kRandomRead));
}

void InputReplay::Append(uint8_t code, int32_t value) {
    codes.push_back(code);
    values.push_back(value);
}

void InputReplay::AddSeedMark(uint32_t seed) {
    // The run goes first, so that the frames counted before the mark also stand before it in the
    // lists.
    FlushRun();
    Append(kReplaySeedMark, static_cast<int32_t>(seed));
}

void InputReplay::FlushRun() {
    // A full run is written by RecordFrame itself, so the count left here is below 240 and fits
    // the code byte.
    if (pendingRun != 0) Append(static_cast<uint8_t>(pendingRun), pendingFlags);
    pendingRun = 0;
    pendingFlags = 0;
}

void InputReplay::RecordFrame(bool up, bool down, bool left, bool right, bool decide, bool cancel, bool sub,
                              bool fourth) {
    uint8_t r = (up ? kReplayUp : 0) | (down ? kReplayDown : 0) | (left ? kReplayLeft : 0) |
                (right ? kReplayRight : 0) | (decide ? kReplayDecide : 0) | (cancel ? kReplayCancel : 0) |
                (sub ? kReplaySub : 0) | (fourth ? kReplayFourth : 0);
    // A run of 500 equal frames becomes two pairs with code 240 and leaves 20 pending. A new
    // record starts with flags 0 and run 0, so idle first frames are counted here as well.
    if (r == pendingFlags) {
        if (++pendingRun >= kReplayLongestRun) {
            Append(kReplayLongestRun, r);
            pendingRun = 0;  // the flags stay pending
        }
        return;
    }
    // The run is 0 when the flags change right after a full run; writing it would add a pair that
    // playback takes for a spent one.
    if (pendingRun != 0) Append(static_cast<uint8_t>(pendingRun), pendingFlags);
    pendingFlags = r;
    pendingRun = 1;
}

void InputReplay::PlayFrame(uint8_t& up, uint8_t& down, uint8_t& left, uint8_t& right, uint8_t& decide, uint8_t& cancel,
                            uint8_t& sub, uint8_t& fourth) {
    up = down = left = right = decide = cancel = sub = fourth = 0;
    if (readIndex < 0) readIndex = 0;
    const size_t count = std::min(codes.size(), values.size());
    for (; static_cast<size_t>(readIndex) < count; ++readIndex) {
        const uint8_t code = codes[readIndex];
        const int32_t value = values[readIndex];
        if (code == kReplaySeedCheck) {
            uint32_t current = GameRandom(kRandomRead);
            // A mismatch is only reported: the generator is not corrected and playback goes on.
            if (static_cast<size_t>(readIndex) >= kFirstCheckedIndex && static_cast<uint32_t>(value) != current) {
                ShowErrorPopup(true,
                               platform::FormatText(GetLocalizedText(u"乱数シードが違います 保存=%d 現在=%d"), value,
                                                    static_cast<int>(current)),
                               "", "");
            }
            continue;
        }
        // Codes from 250 up carry no frame. Seed marks are passed over, since
        // PrepareInputReplayForPass has already applied the first one.
        if (code == kReplaySpentRun || code >= kReplaySeedMark) continue;
        if (value != 0) {
            up = (value & kReplayUp) != 0;
            down = (value & kReplayDown) != 0;
            left = (value & kReplayLeft) != 0;
            right = (value & kReplayRight) != 0;
            decide = (value & kReplayDecide) != 0;
            cancel = (value & kReplayCancel) != 0;
            sub = (value & kReplaySub) != 0;
            fourth = (value & kReplayFourth) != 0;
        }
        // The position stays on the run until its code has counted down: a code of 3 serves three
        // calls, and the fourth finds 0 and moves on.
        --codes[readIndex];
        ++framesPlayed;
        return;
    }
    // The outputs are still all 0 here, so the last frame has no input. ReplayEnded then makes
    // InputState::Poll return at once, which keeps this popup from opening every frame.
    ShowErrorPopup(true, GetLocalizedText(u"リプレイデータが終了しました"), "", "");
    ReplayEnded = 1;
    ++framesPlayed;
}

bool InputReplay::WriteSave() const {
    SaveCursor& cursor = SaveDataCursor;
    cursor.WriteUint8(0);
    return true;
}

bool InputReplay::ReadSave() {
    SaveCursor& cursor = SaveDataCursor;
    uint8_t flag = 0;
    if (!cursor.ReadUint8(flag)) return false;
    // The old record goes before the flag is looked at, so flag 0 leaves empty lists without even
    // the constructor's seed mark.
    pendingFlags = 0;
    pendingRun = 0;
    codes.clear();
    values.clear();
    readIndex = 0;
    framesPlayed = 0;
    if (flag != 1) return true;
    int32_t count = 0;
    if (!cursor.ReadInt32(count)) return false;
    // The count comes from a file: it must fit the bytes that are there.
    if (count < 0 || static_cast<size_t>(count) > cursor.Remaining() / kSmallestPairBytes) {
        cursor.overrun = true;
        return false;
    }
    // The pairs take two lists of exactly their number, charged to the save's memory budget.
    if (!cursor.ChargeBlock(count, sizeof(uint8_t)) || !cursor.ChargeBlock(count, sizeof(int32_t))) return false;
    codes.reserve(static_cast<size_t>(count));
    values.reserve(static_cast<size_t>(count));
    // When the data ends inside this loop, the pairs read so far stay in the record and the caller
    // learns of it from the false result.
    for (int32_t i = 0; i < count; ++i) {
        uint8_t code = 0;
        if (!cursor.ReadUint8(code)) return false;
        int32_t value = 0;
        if (code < kReplaySeedMark) {
            uint8_t small = 0;
            if (!cursor.ReadUint8(small)) return false;
            value = small;
        } else if (!cursor.ReadInt32(value)) {
            return false;
        }
        Append(code, value);
    }
    return true;
}

std::optional<uint32_t> InputReplay::FirstSeed() const {
    const size_t count = std::min(codes.size(), values.size());
    for (size_t i = 0; i < count; ++i)
        if (codes[i] == kReplaySeedMark) return static_cast<uint32_t>(values[i]);
    return std::nullopt;
}

void BeginReplayPlayback(InputReplay record) {
    ActiveInputReplay = std::move(record);
    ActiveInputReplay.readIndex = 0;
    ActiveInputReplay.framesPlayed = 0;
    ReplayPlaybackOn = 1;
    ReplayEnded = 0;
}

void PrepareInputReplayForPass() {
    // The constructor reads the generator, so the fresh record starts with the state that this
    // pass begins with.
    if (!ReplayPlaybackOn) {
        ActiveInputReplay = InputReplay();
        return;
    }
    // A record without a seed mark leaves the generator as it is.
    if (std::optional<uint32_t> seed = ActiveInputReplay.FirstSeed()) GameRandom(kRandomSet, *seed);
}
