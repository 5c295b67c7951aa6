#include "shell/pending_links.h"

#include <algorithm>

#include "shell/test_play_tools.h"

void PendingResetSaveManager() {}
void PendingFlushDirtySaves() {}
void PendingDownloadPoll() {}
void PendingDownloadWaitForWorker() {}

void PendingReloadAllData() {}
void PendingReloadCachedImages(int) {}
void PendingReloadPictures(int) {}

std::vector<PictureView> PendingListPictures() { return {}; }
std::vector<std::string> PendingPictureImageNames() { return {}; }
std::vector<std::string> PendingCachedImageNames() { return {}; }
std::string PendingEventWindowTitle() { return {}; }

namespace {
// A control sequence of compiled text: 0x01, a length byte L, L - 1 more bytes.
constexpr char kControlStart = 0x01;
}  // namespace

std::string PendingRestoreBackslashes(const std::string& text) {
    static const std::string kEscapedBackslash("\x01\x02\x01", 3);
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, kEscapedBackslash.size(), kEscapedBackslash) == 0) {
            out += '\\';
            at += kEscapedBackslash.size();
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string PendingCompiledTextToPlain(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] != kControlStart) {
            out += text[at++];
            continue;
        }
        if (at + 2 < text.size() && text[at + 1] == 0x02 && text[at + 2] == kControlStart) {
            out += '\\';
            at += 3;
            continue;
        }
        // A length byte that the text cannot hold ends the text.
        if (at + 1 >= text.size()) break;
        // L + 1 bytes from the 0x01; a length of 0 still takes its own byte.
        size_t length = static_cast<unsigned char>(text[at + 1]);
        at += std::max<size_t>(length + 1, 2);
    }
    return out;
}
