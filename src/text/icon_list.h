// The icon images that message text shows by number, held in GameFonts (font_manager.h), and
// their loading from the data folder's "BasicData" folder: from the list file
// "EncodedIconList.xxxxx" when it exists (archives included), else from the files named "icon"
// + digits + ".png" found in that folder on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Icon numbers run from 0 to kIconNumberCount - 1.
inline constexpr int kIconNumberCount = 10000;
// The list file holds at most this many bytes. A line per icon file, a real list takes some
// hundred KB at most (10,000 icons of names up to a hundred bytes is 1 MB); each line costs about
// ten times its bytes as the list of files to load, so a list of any size could otherwise ask for
// gigabytes. A larger list is taken for one that cannot be read.
inline constexpr int64_t kIconListReadLimit = int64_t{4} << 20;
// The limit in force (a test lowers it and sets it back).
extern int64_t IconListReadLimit;
// The names of a list file are looked for in one listing of the icon folder (on disk and in the
// archive that serves it), so that a name the folder does not hold costs a look into a set: a
// list of 4 MiB may name 200,000 files that do not exist. A name the listing holds is loaded
// without more ado, whatever its characters; one it does not hold and cannot answer for (one that
// leads into another folder, or holds other than printable ASCII, which a disk that ignores letter
// case may find in another spelling) is looked up on its own, at most this many a read: the lists
// the editor writes name files the folder holds.
inline constexpr int kIconNameLookupLimit = 1000;
// The limit in force (a test lowers it and sets it back).
extern int IconNameLookupLimit;

struct IconList {
    // Image handle per icon number; grown on demand; 0 for a number without an image.
    std::vector<int32_t> iconHandles;
    // Image size per icon number, kIconNumberCount entries once loaded; 0 without an image.
    std::vector<int32_t> iconWidths;
    std::vector<int32_t> iconHeights;

    // The handle of icon n, 0 when it has none.
    int32_t Handle(int n) const;
    int32_t Width(int n) const;
    int32_t Height(int n) const;
};

// One icon file to load: its name relative to the data folder and its number.
struct IconFile {
    std::string name;
    int number = 0;
    bool operator==(const IconFile&) const = default;
};

// (Re)loads the icons of GameFonts: clears the font cache (font handles are made again after a
// screen reset), deletes the old icon images and loads the icons of the list file (when it is
// there and within IconListReadLimit) or else the folder:
// each number shows the last of its files that loads (a later file replaces an earlier one, one
// that fails leaves it). Each name is read at most once, and a file that a later file of its number
// replaces is not read at all; a name of the list that the icon folder does not hold is not looked
// up at all (see kIconNameLookupLimit). A list that is not UTF-8 is taken to be in the game's code
// page: a line's file is loaded by its UTF-8 name, unless the folder holds it as written. A missing icon file leaves its number without an image; an
// icon file that is read and is not an image is reported. The process's current folder is never
// changed.
void LoadIconList();
// The icon files whose loading LoadIconList has tried so far: a measure of its work, for tests.
uint64_t IconFilesLoaded();

// The icon files a list file names: a line per file (carriage returns dropped, a last line
// without a line feed counting too), the name "BasicData\" + the line and the number read from
// the line's characters 5 to 8 as atoi reads them. Lines shorter than four characters have no
// number part and are skipped.
std::vector<IconFile> IconFilesOfList(std::string_view text);
// The icon files among the names of the "BasicData" folder, in the order the search takes them:
// every "icon" + up to three characters + ".png" (letter case ignored; names in file-name order)
// numbered by the digits that lead those characters, then every "icon" + four characters +
// ".png" numbered the same way when that number is 1000 or more.
std::vector<IconFile> IconFilesOfFolder(std::vector<std::string> names);
