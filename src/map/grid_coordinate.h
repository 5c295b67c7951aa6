// One grid coordinate of a character (half tiles). It reads as an int32_t; every write to it
// (assignment, arithmetic, construction, copy) is noted in a short log of where coordinates were
// written, so that the map's index of characters by cell (character_cell_index.h) can bring
// itself up to date with the characters that moved since it last looked, without being told by
// every piece of code that moves a character. The log keeps addresses only as numbers to compare
// with; nothing is ever read through them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The log of coordinate writes: the addresses of the last kSize written coordinates, and the
// number of writes ever made (entry n of the run is at n mod kSize).
struct GridCoordinateWriteLog {
    static constexpr size_t kSize = 256;
    std::array<uintptr_t, kSize> addresses{};
    uint64_t count = 0;

    void Note(const void* coordinate) {
        addresses[count % kSize] = reinterpret_cast<uintptr_t>(coordinate);
        ++count;
    }
};
// The one log; constant-initialised, so that characters built before main may write to it.
extern constinit GridCoordinateWriteLog GridCoordinateWrites;

class GridCoordinate {
public:
    GridCoordinate() { Noted(); }
    GridCoordinate(int32_t value) : value_(value) { Noted(); }  // NOLINT: reads and writes as an int32_t
    GridCoordinate(const GridCoordinate& other) : value_(other.value_) { Noted(); }
    GridCoordinate& operator=(const GridCoordinate& other) {
        value_ = other.value_;
        Noted();
        return *this;
    }
    GridCoordinate& operator=(int32_t value) {
        value_ = value;
        Noted();
        return *this;
    }
    ~GridCoordinate() = default;

    operator int32_t() const { return value_; }  // NOLINT: reads and writes as an int32_t
    int32_t Value() const { return value_; }

    GridCoordinate& operator+=(int32_t d) { return *this = value_ + d; }
    GridCoordinate& operator-=(int32_t d) { return *this = value_ - d; }
    GridCoordinate& operator++() { return *this = value_ + 1; }
    GridCoordinate& operator--() { return *this = value_ - 1; }

private:
    void Noted() const { GridCoordinateWrites.Note(this); }

    int32_t value_ = 0;
};
