#include "platform/name_spellings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/folder.h"

namespace {

// The index answers as a fresh sorted listing of the whole folder would, on a disk that keeps
// letter case and on one that ignores it, whether it was read from one listing or filled name by
// name as a walk adds them (in another order). The disks are stood in by their answers.
TEST(NameSpellings, AnswersAsAListingOfTheWholeFolder) {
    struct Disk {
        const char* what;
        std::vector<std::string> held;  // in the order the disk lists them
        bool ignoresCase;
    };
    const Disk disks[] = {
        {"keeps case", {"data", "Save", "b.TXT", "B.txt", "Data", "001"}, false},
        {"ignores case", {"SaveData03.sav", "b.TXT", "Data", "001"}, true},
    };
    const std::vector<std::string> names = {"Data", "data", "DATA", "save", "SAVE", "b.txt", "B.TXT",
                                            "b.TXT", "savedata03.SAV", "001", "Missing", ""};
    for (const Disk& disk : disks) {
        const auto found = [&disk](const std::string& spelling) {
            return std::any_of(disk.held.begin(), disk.held.end(), [&](const std::string& held) {
                return held == spelling || (disk.ignoresCase && platform::EqualNamesFolded(held, spelling));
            });
        };
        const auto listing = [&disk] {
            std::vector<std::string> sorted = disk.held;
            std::sort(sorted.begin(), sorted.end());
            return std::make_shared<const std::vector<std::string>>(std::move(sorted));
        };
        const platform::NameSpellings listed(disk.held);
        platform::NameSpellings added({});
        for (auto it = disk.held.rbegin(); it != disk.held.rend(); ++it) added.Add(*it);
        added.Add(disk.held.front());  // a name added twice
        for (const std::string& name : names) {
            SCOPED_TRACE(std::string(disk.what) + ": " + name);
            const std::string expected = platform::SpellingOnDisk(name, found, listing);
            EXPECT_EQ(listed.Find(name, found), expected);
            EXPECT_EQ(added.Find(name, found), expected);
        }
    }
}

}  // namespace
