// A command list that copies share: a map's event pages, the live events built from them and their
// active pages all hold the same list instead of copies of it. A map load or a loaded save sets up
// every event of the map, and copying each page's commands into each event came to most of that
// cost. The list itself never changes while it is shared: Edit gives the holder a list of its own
// first (copy on write), so a change made through one holder is never seen by another.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "data/event_command.h"

class SharedCommandList {
public:
    using value_type = EventCommand;
    using size_type = size_t;
    using const_iterator = const EventCommand*;
    using iterator = const_iterator;

    SharedCommandList() = default;
    SharedCommandList(std::vector<EventCommand> commands)  // NOLINT: stands for the list it holds
        : list_(std::make_shared<std::vector<EventCommand>>(std::move(commands))) {}
    SharedCommandList(std::initializer_list<EventCommand> commands)
        : SharedCommandList(std::vector<EventCommand>(commands)) {}

    // The commands, read only.
    const std::vector<EventCommand>& List() const { return list_ ? *list_ : EmptyList(); }
    operator const std::vector<EventCommand>&() const { return List(); }  // NOLINT: read as the list

    // A list that only this holder has, to change at once. The reference is good until the holder
    // is copied, assigned or destroyed.
    std::vector<EventCommand>& Edit() {
        if (!list_)
            list_ = std::make_shared<std::vector<EventCommand>>();
        else if (list_.use_count() != 1)
            list_ = std::make_shared<std::vector<EventCommand>>(*list_);
        return *list_;
    }

    size_t size() const { return list_ ? list_->size() : 0; }
    bool empty() const { return size() == 0; }
    const EventCommand* data() const { return list_ ? list_->data() : nullptr; }
    const EventCommand* begin() const { return data(); }
    const EventCommand* end() const { return list_ ? list_->data() + list_->size() : nullptr; }
    const EventCommand& operator[](size_t i) const { return (*list_)[i]; }
    const EventCommand& front() const { return list_->front(); }
    const EventCommand& back() const { return list_->back(); }

    void clear() { list_.reset(); }
    void push_back(EventCommand command) { Edit().push_back(std::move(command)); }

    // Whether both hold the very same list (not merely equal commands).
    bool SharesWith(const SharedCommandList& other) const { return list_ == other.list_; }

private:
    static const std::vector<EventCommand>& EmptyList() {
        static const std::vector<EventCommand> empty;
        return empty;
    }

    std::shared_ptr<std::vector<EventCommand>> list_;
};
