// The int arguments of an event command: a vector of int32_t that keeps up to kInline values in
// the command itself. Nearly every command has that few, and a game's command lists are read,
// copied into its map events and freed again by the ten thousand at every map change and load,
// where an allocation per command came to most of the cost. It offers the part of std::vector's
// interface that commands use, and compares equal with a std::vector of the same values.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class ArgumentList {
public:
    using value_type = int32_t;
    using size_type = size_t;
    using iterator = int32_t*;
    using const_iterator = const int32_t*;
    using reference = int32_t&;
    using const_reference = const int32_t&;

    static constexpr size_t kInline = 7;

    ArgumentList() = default;
    ArgumentList(std::initializer_list<int32_t> values) { CopyIn(values.begin(), values.size()); }
    ArgumentList(const ArgumentList& other) { CopyIn(other.data(), other.size()); }
    ArgumentList(ArgumentList&& other) noexcept { TakeFrom(other); }
    ArgumentList& operator=(const ArgumentList& other) {
        if (this != &other) CopyIn(other.data(), other.size());
        return *this;
    }
    ArgumentList& operator=(ArgumentList&& other) noexcept {
        if (this != &other) {
            heap_.reset();
            TakeFrom(other);
        }
        return *this;
    }
    ArgumentList& operator=(std::initializer_list<int32_t> values) {
        CopyIn(values.begin(), values.size());
        return *this;
    }
    ~ArgumentList() = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return heap_ ? heapCapacity_ : kInline; }
    int32_t* data() { return heap_ ? heap_.get() : inline_; }
    const int32_t* data() const { return heap_ ? heap_.get() : inline_; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    // Checked in debug builds: a value past the size may still lie inside the command itself,
    // where the address sanitizer cannot see it.
    int32_t& operator[](size_t i) {
        assert(i < size_);
        return data()[i];
    }
    const int32_t& operator[](size_t i) const {
        assert(i < size_);
        return data()[i];
    }
    int32_t& front() { return (*this)[0]; }
    const int32_t& front() const { return (*this)[0]; }
    int32_t& back() { return (*this)[size_ - 1]; }
    const int32_t& back() const { return (*this)[size_ - 1]; }

    void clear() { size_ = 0; }
    void reserve(size_t n) {
        if (n <= capacity()) return;
        std::unique_ptr<int32_t[]> grown(new int32_t[n]);
        std::copy(begin(), end(), grown.get());
        heap_ = std::move(grown);
        heapCapacity_ = n;
    }
    // New values are 0, as std::vector's.
    void resize(size_t n) {
        reserve(n);
        if (n > size_) std::fill(data() + size_, data() + n, 0);
        size_ = n;
    }
    void push_back(int32_t value) {
        if (size_ == capacity()) reserve(std::max<size_t>(2 * capacity(), kInline + 1));
        data()[size_++] = value;
    }
    // The range may come from this list itself: it is copied aside before the room can move.
    template <typename It>
    void assign(It first, It last) {
        std::vector<int32_t> values(first, last);
        size_ = 0;
        reserve(values.size());
        std::copy(values.begin(), values.end(), data());
        size_ = values.size();
    }
    template <typename It>
    iterator insert(const_iterator at, It first, It last) {
        assert(at >= begin() && at <= end());
        const size_t offset = static_cast<size_t>(at - begin());
        std::vector<int32_t> values(first, last);
        const size_t n = values.size();
        reserve(size_ + n);
        int32_t* base = data();
        std::copy_backward(base + offset, base + size_, base + size_ + n);
        std::copy(values.begin(), values.end(), base + offset);
        size_ += n;
        return base + offset;
    }
    iterator insert(const_iterator at, std::initializer_list<int32_t> values) {
        return insert(at, values.begin(), values.end());
    }

    friend bool operator==(const ArgumentList& a, const ArgumentList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const ArgumentList& a, const std::vector<int32_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    // Takes `n` values from outside this list.
    void CopyIn(const int32_t* values, size_t n) {
        size_ = 0;
        reserve(n);
        std::copy(values, values + n, data());
        size_ = n;
    }
    void TakeFrom(ArgumentList& other) {
        size_ = other.size_;
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            heapCapacity_ = other.heapCapacity_;
        } else {
            std::copy(other.inline_, other.inline_ + other.size_, inline_);
        }
        other.size_ = 0;
    }

    size_t size_ = 0;
    size_t heapCapacity_ = 0;
    // The values live here while they fit, else on the heap.
    std::unique_ptr<int32_t[]> heap_;
    int32_t inline_[kInline] = {};
};
