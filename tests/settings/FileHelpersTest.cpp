#include "settings/FileHelpers.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kv {
namespace {

TEST(FileHelpers, WithoutAFileNothingHappens) {
    FileHandle none = kNoFile;
    char buffer[4] = {};
    EXPECT_FALSE(writeAll(none, "abc", 3));
    EXPECT_EQ(readSome(none, buffer, sizeof buffer), 0);
    EXPECT_EQ(flushAndClose(none), -1);
    EXPECT_EQ(none, kNoFile);
}

TEST(FileHelpers, MissingFileLeavesTheHandleEmpty) {
    test::TempFolder folder;
    FileHandle file = 1234;
    EXPECT_FALSE(openForRead(file, "missing.bin"));
    EXPECT_EQ(file, kNoFile);
    EXPECT_FALSE(createForWrite(file, "no/such/folder/file.bin"));
    EXPECT_EQ(file, kNoFile);
}

TEST(FileHelpers, CreateTruncatesWriteReadAndCloseTwice) {
    test::TempFolder folder;
    std::ofstream("data.bin") << "an earlier, longer content";

    FileHandle file = kNoFile;
    ASSERT_TRUE(createForWrite(file, "data.bin"));
    EXPECT_TRUE(writeAll(file, "12345", 5));
    EXPECT_TRUE(writeAll(file, "", 0));
    EXPECT_EQ(flushAndClose(file), 0);
    EXPECT_EQ(file, kNoFile);
    EXPECT_EQ(flushAndClose(file), -1) << "a second close is harmless";

    ASSERT_TRUE(openForRead(file, "data.bin"));
    char buffer[64] = {};
    EXPECT_EQ(readSome(file, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(readSome(file, buffer, sizeof buffer), 0) << "end of file";
    EXPECT_FALSE(writeAll(file, "x", 1)) << "opened for reading only";
    flushAndClose(file);
}

std::string contentOf(const char* path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

// In a folder that others can write, a link planted under the name of a file the program
// creates must not make it overwrite the link's target.
TEST(FileHelpers, CreateReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    test::TempFolder folder;
    std::ofstream("victim") << "not yours";
    std::filesystem::create_symlink("victim", "dtrace.txt");

    FileHandle file = kNoFile;
    ASSERT_TRUE(createForWrite(file, "dtrace.txt"));
    EXPECT_TRUE(writeAll(file, " cr0\n", 5));
    flushAndClose(file);

    EXPECT_EQ(contentOf("victim"), "not yours");
    EXPECT_FALSE(std::filesystem::is_symlink("dtrace.txt"));
    EXPECT_EQ(contentOf("dtrace.txt"), " cr0\n");
    // Only the two names remain: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 2);
}

// A FIFO (or a folder) where a file is expected is no file: opening it neither blocks nor
// succeeds.
TEST(FileHelpers, OnlyARegularFileOpensForReading) {
    test::TempFolder folder;
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    std::filesystem::create_directory("folder");
    // Should the open block after all, a writer ends the wait so that the test fails
    // instead of hanging.
    std::thread unblock([] {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        int fd = ::open("fifo", O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    const auto start = std::chrono::steady_clock::now();
    FileHandle file = kNoFile;
    EXPECT_FALSE(openForRead(file, "fifo"));
    EXPECT_EQ(file, kNoFile);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(openForRead(file, "folder"));
    unblock.join();
}

} // namespace
} // namespace kv
