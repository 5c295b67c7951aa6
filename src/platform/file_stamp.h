// What tells one content of a file from another without reading it, for caches that keep what
// they decoded from a file and must not show it once the file was written anew.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A file as the disk describes it. A file written anew through a staged file is another inode; one
// written in place changes its size or its modification and change times (nanoseconds), so two
// stamps that are equal name one content unless a file was rewritten in place at the same size
// within one tick of the file system's clock.
struct FileStamp {
    bool exists = false;
    uint64_t device = 0, inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of what stands at a real path (links followed); `exists` false when nothing does.
FileStamp StampOfFile(const std::string& realPath);

}  // namespace platform
