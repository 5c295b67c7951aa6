#include "platform/name_spellings.h"

#include <memory>

#include "platform/crt.h"
#include "platform/folder.h"

namespace platform {

NameSpellings::NameSpellings(const std::vector<std::string>& names) {
    for (const std::string& name : names) Add(name);
}

std::string NameSpellings::Find(const std::string& name, const std::function<bool(const std::string&)>& found) const {
    // SpellingOnDisk takes from a listing only the name itself, when it is held, or else the first
    // held name that differs from it in letter case alone: a listing of that one name answers as
    // the whole folder's would.
    return SpellingOnDisk(name, found, [this, &name]() -> SortedNames {
        auto deciding = std::make_shared<std::vector<std::string>>();
        if (names_.count(name) != 0) {
            deciding->push_back(name);
        } else if (const auto folded = firstFolded_.find(FoldedAscii(name)); folded != firstFolded_.end()) {
            deciding->push_back(folded->second);
        }
        return deciding;
    });
}

void NameSpellings::Add(const std::string& name) {
    if (!names_.insert(name).second) return;
    const auto [first, added] = firstFolded_.try_emplace(FoldedAscii(name), name);
    if (!added && name < first->second) first->second = name;
}

}  // namespace platform
