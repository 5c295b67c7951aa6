// A map as its file stores it: the header, three layers of tiles and the map events with their
// pages. The map scene loads one whenever it enters a map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/event_command.h"
#include "data/move_route.h"
#include "data/shared_command_list.h"

// The value of a cell without a tile: the empty autotile slot.
constexpr int32_t kEmptyTileId = 100000;
constexpr int kMapLayerCount = 3;
// The largest map side and cell count per layer that a map file may give. A map file that stores
// no tiles still makes the layers this large, so the limits keep a damaged file from asking for
// more memory than any real map needs (three layers at the cell limit take about 100 MB).
constexpr int32_t kMaxMapSide = 10000;
constexpr int64_t kMaxMapCells = 8000000;
// The longest map texts (name, event names, graphic files), in bytes without the NUL.
constexpr size_t kMaxMapTextBytes = 511;

// The place of the first entry with each id in a list, found in constant time. Ids may repeat
// (damaged or hand-made maps) and be negative or huge: the ids from 0 up to a bound set by the
// list's length go into a table, the rest into a hash map, so memory follows the number of
// entries and never an id's value.
class IdIndex {
public:
    // Indexes `count` entries; idAt(i) is entry i's id.
    template <typename IdAt>
    void Build(size_t count, IdAt&& idAt) {
        Clear(count);
        for (size_t i = 0; i < count; ++i) Add(idAt(i), static_cast<int32_t>(i));
    }
    // The place of the first entry with the id, -1 when there is none.
    int32_t Find(int32_t id) const {
        if (id >= 0 && static_cast<size_t>(id) < table_.size()) return table_[static_cast<size_t>(id)];
        if (others_.empty()) return -1;
        const auto found = others_.find(id);
        return found == others_.end() ? -1 : found->second;
    }

private:
    void Clear(size_t count);
    void Add(int32_t id, int32_t place);

    // table_[id] for the ids below its size, -1 where no entry has the id.
    std::vector<int32_t> table_;
    std::unordered_map<int32_t, int32_t> others_;
};

// A list whose entries are found by id (IdOf gives an entry's id) as a first-match search from the
// front would find them. The index is rebuilt lazily: every call that adds, removes or replaces
// entries marks it out of date. Element access does not, so code that rewrites ids or reorders
// entries in place (a sort, a save read into existing entries) calls IdsChanged() afterwards; as a
// further guard a look-up whose hit no longer carries the id rebuilds the index and looks again.
template <typename T, typename IdOf>
class IdIndexedList {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    IdIndexedList() = default;
    IdIndexedList(std::initializer_list<T> entries) : entries_(entries) {}
    explicit IdIndexedList(std::vector<T> entries) : entries_(std::move(entries)) {}
    // A copy or a moved list builds its own index when first asked.
    IdIndexedList(const IdIndexedList& other) : entries_(other.entries_) {}
    IdIndexedList(IdIndexedList&& other) noexcept : entries_(std::move(other.entries_)) { other.IdsChanged(); }
    IdIndexedList& operator=(const IdIndexedList& other) {
        if (this != &other) Replace(other.entries_);
        return *this;
    }
    IdIndexedList& operator=(IdIndexedList&& other) noexcept {
        if (this != &other) {
            entries_ = std::move(other.entries_);
            other.IdsChanged();
            IdsChanged();
        }
        return *this;
    }
    IdIndexedList& operator=(std::initializer_list<T> entries) {
        Replace(std::vector<T>(entries));
        return *this;
    }

    // ---- Reading (and changing entries in place) ----
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    T& operator[](size_t i) { return entries_[i]; }
    const T& operator[](size_t i) const { return entries_[i]; }
    T& at(size_t i) { return entries_.at(i); }
    const T& at(size_t i) const { return entries_.at(i); }
    T& front() { return entries_.front(); }
    const T& front() const { return entries_.front(); }
    T& back() { return entries_.back(); }
    const T& back() const { return entries_.back(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }
    const std::vector<T>& Entries() const { return entries_; }

    // ---- Adding, removing and replacing entries ----
    void reserve(size_t n) { entries_.reserve(n); }
    void clear() {
        entries_.clear();
        IdsChanged();
    }
    void resize(size_t n) {
        entries_.resize(n);
        IdsChanged();
    }
    void push_back(const T& entry) {
        entries_.push_back(entry);
        IdsChanged();
    }
    void push_back(T&& entry) {
        entries_.push_back(std::move(entry));
        IdsChanged();
    }
    template <typename... Args>
    T& emplace_back(Args&&... args) {
        T& added = entries_.emplace_back(std::forward<Args>(args)...);
        IdsChanged();
        return added;
    }
    iterator insert(const_iterator at, T entry) {
        iterator inserted = entries_.insert(at, std::move(entry));
        IdsChanged();
        return inserted;
    }
    template <typename It>
    iterator insert(const_iterator at, It first, It last) {
        iterator inserted = entries_.insert(at, first, last);
        IdsChanged();
        return inserted;
    }
    iterator erase(const_iterator at) {
        iterator next = entries_.erase(at);
        IdsChanged();
        return next;
    }
    iterator erase(const_iterator first, const_iterator last) {
        iterator next = entries_.erase(first, last);
        IdsChanged();
        return next;
    }
    void Replace(std::vector<T> entries) {
        entries_ = std::move(entries);
        IdsChanged();
    }
    // After ids were written or entries reordered in place.
    void IdsChanged() { indexed_ = false; }

    // ---- Finding by id ----
    // The place of the first entry with the id, -1 when there is none.
    int IndexOf(int32_t id) const {
        if (!indexed_) Reindex();
        int32_t place = index_.Find(id);
        if (place >= 0 && !Holds(place, id)) {
            // Ids were rewritten in place without IdsChanged(): never hand out the wrong entry.
            Reindex();
            place = index_.Find(id);
        }
        return place;
    }
    T* Find(int32_t id) {
        const int place = IndexOf(id);
        return place < 0 ? nullptr : &entries_[static_cast<size_t>(place)];
    }
    const T* Find(int32_t id) const {
        const int place = IndexOf(id);
        return place < 0 ? nullptr : &entries_[static_cast<size_t>(place)];
    }

private:
    bool Holds(int32_t place, int32_t id) const {
        return static_cast<size_t>(place) < entries_.size() && IdOf()(entries_[static_cast<size_t>(place)]) == id;
    }
    void Reindex() const {
        index_.Build(entries_.size(), [this](size_t i) { return IdOf()(entries_[i]); });
        indexed_ = true;
    }

    std::vector<T> entries_;
    mutable IdIndex index_;
    mutable bool indexed_ = false;
};

struct MapHeader {
    std::string text;
    std::u16string wideText;
    int32_t tilesetNumber = 0;
    // Size in tiles.
    int32_t width = 20;
    int32_t height = 15;
    int32_t eventCount = 0;

    // The default text is the catalogue's word for "none".
    MapHeader();
};

// The conditions of an event page: up to four variable comparisons, used in order until the
// first one whose "used" bit is clear.
struct PageCondition {
    // How the page's event starts (action key, autorun, parallel, player touch, event touch).
    uint8_t startType = 0;
    // Bit 0: the condition is used. High nibble: a ConditionComparison.
    std::array<uint8_t, 4> conditionBytes{0x20, 0x20, 0x20, 0x20};
    std::array<int32_t, 4> variables{};
    // Comparison values; a value may itself be a variable number.
    std::array<int32_t, 4> values{};

    // Whether the page's conditions hold for the map event `eventId`; this-event self variables
    // and properties are rebased to that event before they are read through `readVariable`.
    bool IsMet(int32_t eventId, const NumberVariableReader& readVariable) const;
};

struct EventPage {
    // The tile-set tile that serves as the graphic, or -1.
    int32_t tileGraphicId = -1;
    std::string graphicFile;
    std::u16string wideGraphicFile;
    uint8_t direction = 2;
    uint8_t pattern = 1;
    uint8_t opacity = 255;
    uint8_t blendMode = 0;
    PageCondition condition;
    MoveRoute route;
    // The stored command count.
    int32_t commandCount = 0;
    // Shared with the copies of the page that the map's live events hold.
    SharedCommandList commands{EventCommand()};
    // Further byte settings: [0] shadow, [1] and [2] the hit size.
    std::vector<uint8_t> pageBytes{0, 0, 0};
};

struct MapEventData {
    int32_t id = -1;
    std::string name;
    std::u16string wideName;
    int32_t x = 0;
    int32_t y = 0;
    // The stored page count.
    int32_t pageCount = 1;
    std::vector<uint8_t> extraBytes;
    std::vector<EventPage> pages{EventPage()};
};

struct MapEventDataId {
    int32_t operator()(const MapEventData& event) const { return event.id; }
};
using MapEventList = IdIndexedList<MapEventData, MapEventDataId>;

struct MapData {
    MapHeader header;
    // Three layers of TileIds indexed [layer][x][y].
    std::array<std::vector<std::vector<int32_t>>, kMapLayerCount> tiles;
    // Sorted by ascending id; events with the same id keep their file order.
    MapEventList events;

    MapData() { ResetLayers(); }
    // Sizes the layers to the header's width and height, every cell empty.
    void ResetLayers();
    // Resets the layers as ResetLayers does.
    void Clear() { ResetLayers(); }
    // The index of the first event with the id, -1 when there is none.
    int FindEventIndex(int32_t id) const { return events.IndexOf(id); }
};

// Whether a map of width x height tiles is within the limits above.
bool ValidMapSize(int32_t width, int32_t height);
// What the three layers of a map of width x height tiles take on the heap (0 for a size beyond
// the limits, which no layers are made for): the reader charges it to the file's budget.
int64_t MapLayersHeapBytes(int32_t width, int32_t height);
// The message box of a map file that is damaged or no map file (`name` as the system database
// names it).
void ShowDamagedMap(const std::string& name);

// Loads DataPath + `name`. Failures are shown in a message box and give false: a missing file
// leaves the record as it was; a damaged file, and one whose records would pass the memory budget
// of data files (reported as a memory shortage, not as damage), leave it reset. A file whose
// check sum fails is renamed and ends the program.
bool LoadMapFile(MapData& map, const std::string& name);

// Record readers on DataFileCursor; each gives false when the file is damaged.
bool ReadMapHeader(MapHeader& header);
bool ReadMapEvent(MapEventData& event);
// The event's fields before its pages.
bool ReadMapEventHead(MapEventData& event);
bool ReadEventPage(EventPage& page);
// The page's fields before its command count: graphic, look, condition and route.
bool ReadEventPageHead(EventPage& page);
