/*
 * Files each event under the tile it stands on, in doubly linked lists kept as arrays indexed by
 * event number. Update has to run before a look-up: it either rebuilds everything or replays the
 * shared log of coordinate writes, moving just the events whose bucket changed.
 */
#include "map/character_cell_index.h"

#include "map/game_event.h"
#include "map/grid_coordinate.h"

namespace {

// A bucket holds the keys of one tile: two half tiles each way.
constexpr int32_t kHalfTilesPerBucket = 2;

// The key of a coordinate on an axis of `size` half tiles, as the collision test folds it.
int64_t KeyOf(int32_t coordinate, int32_t size) {
    // With size 40, -1 gives 39 and 45 gives 5, but -50 gives -10, which BucketOf sends to the
    // outside bucket. The sum is 64-bit so it cannot overflow.
    return (int64_t{coordinate} + size) % size;
}

}  // namespace

// Drops repeats so that no bucket is visited twice: keys 5, 6, 7 give buckets 2 and 3. `out` needs
// room for `count` entries.
int CharacterCellIndex::BucketSpan(const int32_t* keys, int count, int32_t size, int32_t* out) {
    int n = 0;
    for (int k = 0; k < count; ++k) {
        if (keys[k] < 0 || keys[k] >= size) continue;
        const int32_t bucket = keys[k] / kHalfTilesPerBucket;
        bool seen = false;
        for (int j = 0; j < n; ++j) seen = seen || out[j] == bucket;
        if (!seen) out[n++] = bucket;
    }
    return n;
}

int32_t CharacterCellIndex::BucketOf(int64_t kx, int64_t ky) const {
    if (kx < 0 || kx >= w2_ || ky < 0 || ky >= h2_) return static_cast<int32_t>(OutsideBucket());
    return static_cast<int32_t>(ky / kHalfTilesPerBucket * bucketsAcross_ + kx / kHalfTilesPerBucket);
}

int32_t CharacterCellIndex::BucketOfEvent(const Game_Event& event) const {
    return BucketOf(KeyOf(event.x, w2_), KeyOf(event.y, h2_));
}

void CharacterCellIndex::Link(int32_t n, int32_t bucket) {
    const size_t i = static_cast<size_t>(n);
    int32_t& first = head_[static_cast<size_t>(bucket)];
    bucket_[i] = bucket;
    prev_[i] = -1;
    next_[i] = first;
    if (first >= 0) prev_[static_cast<size_t>(first)] = n;
    first = n;
}

// Relies on bucket_ still naming the old bucket, so it must come before Link.
void CharacterCellIndex::Unlink(int32_t n) {
    const size_t i = static_cast<size_t>(n);
    if (prev_[i] >= 0)
        next_[static_cast<size_t>(prev_[i])] = next_[i];
    else
        head_[static_cast<size_t>(bucket_[i])] = next_[i];
    if (next_[i] >= 0) prev_[static_cast<size_t>(next_[i])] = prev_[i];
}

void CharacterCellIndex::Rebuild(const std::vector<Game_Event>& events, int32_t w2, int32_t h2) {
    storage_ = reinterpret_cast<uintptr_t>(events.data());
    count_ = events.size();
    w2_ = w2;
    h2_ = h2;
    // Rounded up, so an odd size of 41 half tiles gets 21 buckets.
    bucketsAcross_ = (w2 + kHalfTilesPerBucket - 1) / kHalfTilesPerBucket;
    bucketsDown_ = (h2 + kHalfTilesPerBucket - 1) / kHalfTilesPerBucket;
    head_.assign(static_cast<size_t>(bucketsAcross_) * static_cast<size_t>(bucketsDown_) + 1, -1);
    next_.assign(count_, -1);
    prev_.assign(count_, -1);
    bucket_.assign(count_, 0);
    for (size_t i = 0; i < count_; ++i) Link(static_cast<int32_t>(i), BucketOfEvent(events[i]));
    built_ = true;
}

void CharacterCellIndex::Update(const std::vector<Game_Event>& events, int32_t w2, int32_t h2) {
    const GridCoordinateWriteLog& log = GridCoordinateWrites;
    const uintptr_t storage = reinterpret_cast<uintptr_t>(events.data());
    const bool sameList = built_ && storage == storage_ && events.size() == count_ && w2 == w2_ && h2 == h2_;
    // The log is a ring: after more than kSize new writes the oldest are overwritten, and only a
    // rebuild catches them.
    if (!sameList || log.count - writesSeen_ > GridCoordinateWriteLog::kSize) {
        Rebuild(events, w2, h2);
    } else {
        // Re-file the events whose coordinates were written since the last look.
        const uintptr_t end = storage + count_ * sizeof(Game_Event);
        for (uint64_t w = writesSeen_; w < log.count; ++w) {
            const uintptr_t address = log.addresses[w % GridCoordinateWriteLog::kSize];
            if (address < storage || address >= end) continue;
            // The address lies inside an event, so the division gives its number. An event logged
            // twice is re-filed once, as its current position is read.
            const int32_t n = static_cast<int32_t>((address - storage) / sizeof(Game_Event));
            const int32_t bucket = BucketOfEvent(events[static_cast<size_t>(n)]);
            if (bucket == bucket_[static_cast<size_t>(n)]) continue;
            Unlink(n);
            Link(n, bucket);
        }
    }
    writesSeen_ = log.count;
}
