#include "settings/FileHelpers.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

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

} // namespace
} // namespace kv
