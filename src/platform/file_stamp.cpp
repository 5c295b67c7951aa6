/*
 * Copies the identity, size and times that stat reports into a stamp, each time as one count of
 * nanoseconds.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace platform {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

int64_t Nanoseconds(const struct timespec& time) {
    return static_cast<int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

}  // namespace

FileStamp StampOfFile(const std::string& realPath) {
    struct stat st {};
    // Any failure of stat, not just a missing file, gives the default stamp, so two failed looks
    // compare equal.
    if (::stat(realPath.c_str(), &st) != 0) return {};
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = static_cast<uint64_t>(st.st_dev);
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.modifiedNs = Nanoseconds(st.st_mtim);
    stamp.changedNs = Nanoseconds(st.st_ctim);
    return stamp;
}

}  // namespace platform
