/*
 * Keeps one shared record of image failures already noted, each stored as a report kind with a
 * normalised path, so that different spellings of one path count as the same failure while each
 * kind of report is still let through once.
 */
#include "services/image_failures.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "core/report_once.h"
#include "platform/crt.h"

namespace {

// Distinct failures kept: names built by events could otherwise grow the record without end.
constexpr size_t kMaxImageFailuresReported = 1000;

ReportOnceRecord<std::pair<int, std::string>>& Reported() {
    // A function-local static is built at its first use, so it is ready even for a load made while
    // globals are being constructed.
    static ReportOnceRecord<std::pair<int, std::string>> record(kMaxImageFailuresReported);
    return record;
}

}  // namespace

std::string ImageFailureKey(const std::string& path) {
    std::vector<std::string> parts;
    std::string part;
    const auto endPart = [&] {
        if (part == "..") {
            // A ".." with nothing left to cancel is kept: "x/../a" becomes "a", but "../a" stays
            // "../a".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (char c : path) {
        if (c == '/' || c == '\\')
            endPart();
        else
            part += platform::FoldAscii(c);
    }
    endPart();
    // The split drops the empty part before a leading separator, so the root is put back here.
    std::string key = !path.empty() && (path[0] == '/' || path[0] == '\\') ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) key += '/';
        key += parts[i];
    }
    return key;
}

bool FirstImageFailure(const std::string& path, ImageFailureReport report) {
    return Reported().NoteFirst({static_cast<int>(report), ImageFailureKey(path)});
}

void ForgetImageFailures() {
    Reported().Forget();
}
