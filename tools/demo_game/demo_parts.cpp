/*
 * Gathers the parts that static objects in other files register, then runs them sorted over one
 * shared content.
 */
#include "demo_parts.h"

#include <algorithm>
#include <string>
#include <vector>

namespace demo {
namespace {

struct Part {
    int order;
    std::string name;
    void (*add)(testsupport::GameFolderContent& content);
};

std::vector<Part>& Parts() {
    // Built on first use, so registration works whatever order the files' static initializers run
    // in.
    static std::vector<Part> parts;
    return parts;
}

}  // namespace

PartRegistration::PartRegistration(int order, const char* name, void (*add)(testsupport::GameFolderContent&)) {
    Parts().push_back({order, name, add});
}

void AddAllParts(testsupport::GameFolderContent& content) {
    std::vector<Part> parts = Parts();
    // At equal order 30, "values" runs before "walkable maps", which then skips a chime already
    // added.
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return a.order != b.order ? a.order < b.order : a.name < b.name; });
    for (const Part& part : parts) part.add(content);
}

}  // namespace demo
