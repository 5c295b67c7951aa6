// The names of one folder, found in any letter case without a listing per lookup: for a walk
// that adds many names to a folder (an unzip, the start-up move of downloaded files), where a
// listing per name would cost the whole folder again for every name added.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

class NameSpellings {
public:
    // The names of one listing of the folder, in any order.
    explicit NameSpellings(const std::vector<std::string>& names);

    // The spelling under which the folder holds `name`, as SpellingOnDisk answers it (`found` asks
    // the disk) with the names held here in place of a fresh listing: no listing is read.
    std::string Find(const std::string& name, const std::function<bool(const std::string&)>& found) const;
    // Notes a name that the folder holds now (the walk made it or moved it there).
    void Add(const std::string& name);

private:
    std::unordered_set<std::string> names_;
    // Each name with its ASCII letters in lower case, and the first in byte order of the held
    // names that fold to it: the one a sorted listing would offer first.
    std::unordered_map<std::string, std::string> firstFolded_;
};

}  // namespace platform
