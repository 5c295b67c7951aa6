// Failures that come back on every frame or every retry (a glyph that cannot be drawn, an image
// file that is missing) would otherwise open one waiting popup after another. Each distinct
// failure is shown once: the first note of a key says "report it", every later one says "already
// reported". The record is capped, so that keys built from game data cannot grow it without end.
#pragma once

#include <cstddef>
#include <set>

template <typename Key>
class ReportOnceRecord {
public:
    explicit ReportOnceRecord(size_t limit) : limit_(limit) {}

    // True the first time the key is noted (the caller then reports it); false after that, and
    // for every new key once the record holds `limit` keys.
    bool NoteFirst(const Key& key) {
        if (keys_.size() >= limit_) return false;
        return keys_.insert(key).second;
    }
    // Whether the key has been noted.
    bool Holds(const Key& key) const { return keys_.count(key) != 0; }
    // Forgets every key: each failure is reported again once.
    void Forget() { keys_.clear(); }
    size_t Size() const { return keys_.size(); }

private:
    std::set<Key> keys_;
    size_t limit_;
};
