// A home folder of the test's own, whose documents folder is known ("Documents" below it, since
// no XDG configuration names another), for the length of a scope: the player's "<<MYGAMES>>"
// folder lies in it. HOME and XDG_CONFIG_HOME come back at the end.
#pragma once

#include <cstdlib>
#include <string>

#include "support/temp_folder.h"

namespace testsupport {

struct HomeFolderScope {
    TempFolder home;
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";

    HomeFolderScope() {
        ::setenv("HOME", home.Path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
    }
    ~HomeFolderScope() {
        ::setenv("HOME", savedHome.c_str(), 1);
        if (!savedConfig.empty()) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    }
    HomeFolderScope(const HomeFolderScope&) = delete;
    HomeFolderScope& operator=(const HomeFolderScope&) = delete;
};

}  // namespace testsupport
