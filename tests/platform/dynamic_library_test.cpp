#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

namespace {

// zlib is on every machine that runs the program (the zip reader links it).
constexpr const char* kPresentLibrary = "libz.so.1";
constexpr const char* kMissingLibrary = "libno-such-library-here.so.0";

// The function table of a library that is not there, with the number of times it was bound.
struct DynamicLibraryTestMissingApi {
    int (*missing_function)() = nullptr;
};
int dynamicLibraryTestBinds = 0;

const DynamicLibraryTestMissingApi* DynamicLibraryTestLoadMissing() {
    return platform::LoadLibraryApi<DynamicLibraryTestMissingApi>([](DynamicLibraryTestMissingApi& a) {
        ++dynamicLibraryTestBinds;
        void* library = platform::OpenDynamicLibrary({kMissingLibrary});
        return library != nullptr && platform::BindDynamicFunction(library, "missing_function", a.missing_function);
    });
}

TEST(DynamicLibrary, OpensTheFirstNameThatLoadsAndFindsItsFunctions) {
    EXPECT_EQ(platform::OpenDynamicLibrary({kMissingLibrary}), nullptr);
    void* library = platform::OpenDynamicLibrary({kMissingLibrary, kPresentLibrary});
    ASSERT_NE(library, nullptr);
    const char* (*version)() = nullptr;
    ASSERT_TRUE(platform::BindDynamicFunction(library, "zlibVersion", version));
    EXPECT_NE(version(), nullptr);
    int (*missing)() = nullptr;
    EXPECT_FALSE(platform::BindDynamicFunction(library, "no_such_function_in_zlib", missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(platform::FindDynamicSymbol(nullptr, "zlibVersion"), nullptr);
}

TEST(DynamicLibrary, AMissingLibraryGivesNoTableAndIsLookedForOnce) {
    EXPECT_EQ(DynamicLibraryTestLoadMissing(), nullptr);
    EXPECT_EQ(DynamicLibraryTestLoadMissing(), nullptr);
    EXPECT_EQ(dynamicLibraryTestBinds, 1);
}

}  // namespace
