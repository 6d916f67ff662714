// A file written whole or not at all: it holds the new bytes or the old
// ones, nothing is left beside it, a read-only file is not replaced, and a
// file another program holds open for a moment is replaced once it lets go.
#include "WholeFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Narrow(const std::wstring& ascii) { return std::string(ascii.begin(), ascii.end()); }

std::string Contents(const std::string& path) {
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes), 0u);
    return bytes;
}

size_t FileCount(const std::wstring& folder) {
    size_t count = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++count;
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return count;
}

HANDLE OpenForReading(const std::string& path) {
    return ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TEST(WholeFile, ReadsAMissingFileAsEmptyAndAnyOtherWhole) {
    TempFolder folder;
    const std::string path = Narrow(folder.File(L"a.ini"));
    std::string bytes = "junk";
    EXPECT_EQ(ReadWholeFile(path, bytes), 0u);
    EXPECT_EQ(bytes, "");
    std::string large(3 << 20, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + (i >> 11));
    ASSERT_EQ(ReplaceWholeFile(path, large), 0u);
    EXPECT_TRUE(Contents(path) == large);
    EXPECT_NE(ReadWholeFile(Narrow(folder.File(L"no-folder\\a.ini")), bytes), 0u);
}

TEST(WholeFile, MakesOrReplacesTheFileAndLeavesNothingBeside) {
    TempFolder folder;
    const std::string path = Narrow(folder.File(L"a.ini"));
    ASSERT_EQ(ReplaceWholeFile(path, "first"), 0u);
    EXPECT_EQ(Contents(path), "first");
    ASSERT_EQ(ReplaceWholeFile(path, "second, longer"), 0u);
    EXPECT_EQ(Contents(path), "second, longer");
    ASSERT_EQ(ReplaceWholeFile(path, ""), 0u);
    EXPECT_EQ(Contents(path), "");
    EXPECT_EQ(FileCount(folder.Path()), 1u);
    EXPECT_NE(ReplaceWholeFile(Narrow(folder.File(L"no-folder\\a.ini")), "x"), 0u);
    EXPECT_EQ(FileCount(folder.Path()), 1u);
}

TEST(WholeFile, LeavesAReadOnlyFileAsItWas) {
    TempFolder folder;
    const std::string path = Narrow(folder.File(L"a.ini"));
    ASSERT_EQ(ReplaceWholeFile(path, "kept"), 0u);
    ASSERT_TRUE(::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ReplaceWholeFile(path, "new"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(Contents(path), "kept");
    EXPECT_EQ(FileCount(folder.Path()), 1u);
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program reading the file: the replace waits for it a while, and
// gives up, leaving the file as it was, when it does not let go.
TEST(WholeFile, ReplacesAFileHeldOpenOnceItIsLetGo) {
    TempFolder folder;
    const std::string path = Narrow(folder.File(L"a.ini"));
    ASSERT_EQ(ReplaceWholeFile(path, "old"), 0u);

    HANDLE held = OpenForReading(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread reader([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::CloseHandle(held);
    });
    EXPECT_EQ(ReplaceWholeFile(path, "new"), 0u);
    reader.join();
    EXPECT_EQ(Contents(path), "new");

    held = OpenForReading(path);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const DWORD error = ReplaceWholeFile(path, "newer");
    ::CloseHandle(held);
    EXPECT_NE(error, 0u) << "the reader never let go";
    EXPECT_EQ(Contents(path), "new");
    EXPECT_EQ(FileCount(folder.Path()), 1u);
}
