// The map events of the current map by the cell they stand on, so that the collision test looks
// at the events around a step's target instead of at every event of the map.
//
// An event's key is its grid position folded into the map as the collision test folds it:
// ((x + 2w) mod 2w, (y + 2h) mod 2h), with the remainder's sign that of the value, so a position
// far outside the map keeps a negative key. Keys on the map go into the bucket of their tile;
// the few others go into one bucket of their own that every look-up visits. The index holds event
// numbers (places in the event list), never pointers, and it answers only "which events might be
// here": the caller tests each one it is given as it would have without the index.
//
// It keeps itself up to date: before a look-up it compares the list and the map size with those it
// was built for and rebuilds on any difference, and it re-files the events whose coordinates were
// written since it last looked (the coordinates note every write, grid_coordinate.h). A rebuild
// costs one pass over the events; a step costs a few list operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Game_Event;

class CharacterCellIndex {
public:
    CharacterCellIndex() = default;
    // A copy starts empty: the index describes the event list of the map it belongs to, and a
    // copied map holds a list of its own.
    CharacterCellIndex(const CharacterCellIndex&) {}
    CharacterCellIndex& operator=(const CharacterCellIndex&) {
        built_ = false;
        return *this;
    }

    // Brings the index up to date with `events` on a map of w2 x h2 half tiles (both above 0).
    void Update(const std::vector<Game_Event>& events, int32_t w2, int32_t h2);

    // Calls visit(n) for each event n that may have a key with a column of `columns` and a row of
    // `rows` (at least those; order unspecified), until visit answers true; whether one did.
    template <typename Visit>
    bool AnyNear(const int32_t (&columns)[3], const int32_t (&rows)[4], Visit&& visit) const {
        int32_t bucketColumns[3];
        int32_t bucketRows[4];
        const int nc = BucketSpan(columns, 3, w2_, bucketColumns);
        const int nr = BucketSpan(rows, 4, h2_, bucketRows);
        for (int r = 0; r < nr; ++r) {
            for (int c = 0; c < nc; ++c) {
                for (int32_t n = head_[static_cast<size_t>(bucketRows[r]) * static_cast<size_t>(bucketsAcross_) +
                                       static_cast<size_t>(bucketColumns[c])];
                     n >= 0; n = next_[static_cast<size_t>(n)])
                    if (visit(static_cast<size_t>(n))) return true;
            }
        }
        for (int32_t n = head_[OutsideBucket()]; n >= 0; n = next_[static_cast<size_t>(n)])
            if (visit(static_cast<size_t>(n))) return true;
        return false;
    }

private:
    // The distinct bucket columns (or rows) of the keys that lie on an axis of `size` half tiles.
    static int BucketSpan(const int32_t* keys, int count, int32_t size, int32_t* out);
    size_t OutsideBucket() const { return head_.size() - 1; }
    // The bucket of key (kx, ky).
    int32_t BucketOf(int64_t kx, int64_t ky) const;
    int32_t BucketOfEvent(const Game_Event& event) const;
    void Rebuild(const std::vector<Game_Event>& events, int32_t w2, int32_t h2);
    void Link(int32_t n, int32_t bucket);
    void Unlink(int32_t n);

    bool built_ = false;
    // What the index was built for: the list's storage and length (compared, never followed), the
    // map size, and the coordinate writes it has taken into account.
    uintptr_t storage_ = 0;
    size_t count_ = 0;
    int32_t w2_ = 0;
    int32_t h2_ = 0;
    uint64_t writesSeen_ = 0;
    int32_t bucketsAcross_ = 0;
    int32_t bucketsDown_ = 0;
    // First event of each bucket (the last bucket holds the keys off the map), -1 for none; the
    // events of a bucket are linked through next_ and prev_; bucket_ is each event's bucket.
    std::vector<int32_t> head_;
    std::vector<int32_t> next_;
    std::vector<int32_t> prev_;
    std::vector<int32_t> bucket_;
};
