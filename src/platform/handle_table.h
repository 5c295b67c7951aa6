// Int handles for objects the platform layer owns (images, soft images, mask images).
//
// A handle packs a kind tag, a generation and a slot: kind << 28 | generation << 20 | (slot + 1).
// It is always positive, so a valid handle is never 0 or -1. Deleting an object bumps its slot's
// generation, so a second delete, or any use of a stale handle, finds nothing and does nothing to
// a newer object that reuses the slot. Generations wrap after 256 reuses of one slot; freed slots
// are reused oldest first to keep that far away. The freed slots wait in a ring that grows when
// full and never shrinks: a steady run of adds and removes (a glyph image made and deleted for
// every character drawn) allocates nothing, where a queue of blocks takes and frees one now and
// then as its ends move on.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
class HandleTable {
public:
    // Slots per table: about 2^20 objects alive at once is far beyond any game's needs. The
    // handle stores slot + 1 in 20 bits, so the last slot index is 2^20 - 2.
    static constexpr int kMaxSlots = (1 << 20) - 1;

    explicit HandleTable(int kind) : kind_(kind & 7) {}

    // Stores the object and returns its new handle, or -1 when the table is full.
    int Add(T value) {
        int slot;
        if (freeCount_ > 0) {
            slot = PopFree();
        } else {
            if (static_cast<int>(slots_.size()) >= kMaxSlots) return -1;
            slot = static_cast<int>(slots_.size());
            slots_.emplace_back();
        }
        Slot& s = slots_[static_cast<size_t>(slot)];
        s.value = std::move(value);
        ++count_;
        return Encode(slot, s.generation);
    }

    // The object of a live handle, or null.
    T* Get(int handle) {
        Slot* s = Find(handle);
        return s ? &*s->value : nullptr;
    }
    const T* Get(int handle) const { return const_cast<HandleTable*>(this)->Get(handle); }

    // Removes the object; false (and nothing happens) for a stale or foreign handle.
    bool Remove(int handle) {
        Slot* s = Find(handle);
        if (!s) return false;
        s->value.reset();
        s->generation = (s->generation + 1) & 0xFF;
        PushFree(static_cast<int>(s - slots_.data()));
        --count_;
        return true;
    }

    // Removes every object; every handle given out so far becomes stale.
    void Clear() {
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i].value) {
                slots_[i].value.reset();
                slots_[i].generation = (slots_[i].generation + 1) & 0xFF;
                PushFree(static_cast<int>(i));
            }
        }
        count_ = 0;
    }

    int Count() const { return count_; }

private:
    struct Slot {
        std::optional<T> value;
        int generation = 0;
    };

    int Encode(int slot, int generation) const { return (kind_ << 28) | (generation << 20) | (slot + 1); }

    Slot* Find(int handle) {
        if (handle <= 0 || ((handle >> 28) & 7) != kind_) return nullptr;
        int slot = (handle & 0xFFFFF) - 1;
        int generation = (handle >> 20) & 0xFF;
        if (slot < 0 || slot >= static_cast<int>(slots_.size())) return nullptr;
        Slot& s = slots_[static_cast<size_t>(slot)];
        if (!s.value || s.generation != generation) return nullptr;
        return &s;
    }

    void PushFree(int slot) {
        if (freeCount_ == free_.size()) {
            // Full: the ring is laid out again, oldest first, in one twice the size.
            std::vector<int> grown(std::max<size_t>(16, free_.size() * 2));
            for (size_t i = 0; i < freeCount_; ++i) grown[i] = free_[(freeHead_ + i) % free_.size()];
            free_ = std::move(grown);
            freeHead_ = 0;
        }
        free_[(freeHead_ + freeCount_) % free_.size()] = slot;
        ++freeCount_;
    }

    int PopFree() {
        const int slot = free_[freeHead_];
        freeHead_ = (freeHead_ + 1) % free_.size();
        --freeCount_;
        return slot;
    }

    int kind_;
    int count_ = 0;
    std::vector<Slot> slots_;
    // The freed slots, a ring of freeCount_ entries from freeHead_ on.
    std::vector<int> free_;
    size_t freeHead_ = 0;
    size_t freeCount_ = 0;
};

}  // namespace platform
