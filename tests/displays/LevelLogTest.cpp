// The level log file: where it goes, its header and its samples.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DisplayTestSupport.h"
#include "displays/LevelLog.h"
#include "displays/LevelTraceLogic.h"
#include "tests/settings/TempFolder.h"

namespace kv {
namespace {

constexpr LogTime kTime{2026, 3, 1, 9, 14, 5, 7, 250};  // Monday 9 March 2026, 14:05:07.250

TEST(LevelLogTest, HeaderAndSamplesDecodeAsWritten) {
    test::TempFolder folder;
    const std::string start = folder.path().string();
    LevelLog log;
    ASSERT_TRUE(log.start(start, {10, 15, 1000, 48000}, kTime));
    EXPECT_EQ(log.path(), start + "/radiologs/D20260309h14m05s07.log");
    EXPECT_EQ(log.folder(), start + "/radiologs/");
    // 10 dBr and -90 dBr, each on antenna 1 and antenna 2.
    for (int32_t level : {-179250, 820750})
        for (bool antenna1 : {true, false}) log.write(levelLogSample(level, antenna1));
    log.close();
    EXPECT_FALSE(log.isOpen());

    const auto bytes = test::fileBytes(start + "/radiologs/D20260309h14m05s07.log");
    ASSERT_EQ(bytes.size(), 36u + 8u);
    EXPECT_EQ(bytes[0], 'R');
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
    EXPECT_EQ(test::le32(bytes, 4), 10);
    EXPECT_EQ(test::le32(bytes, 8), 15);
    EXPECT_EQ(test::le32(bytes, 12), 1000);
    EXPECT_EQ(test::le32(bytes, 16), 48000);
    const int16_t time[] = {2026, 3, 1, 9, 14, 5, 7, 250};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(test::le16(bytes, 20 + 2 * i), time[i]) << i;
    EXPECT_EQ(test::logSamples(bytes), (std::vector<int16_t>{0, 1, 10000, 10001}));
    for (int16_t s : test::logSamples(bytes)) EXPECT_NEAR(10 - (s & ~1) / 100.0, s < 5000 ? 10 : -90, 1e-9);
}

TEST(LevelLogTest, FolderRules) {
    test::TempFolder folder;
    const std::string start = folder.path().string();
    // Already inside a radiologs folder: the log goes there directly.
    std::filesystem::create_directories(start + "/radiologs/site");
    EXPECT_EQ(logFolderFor(start + "/radiologs/site"), start + "/radiologs/site/");
    EXPECT_EQ(logFolderFor(start + "/"), start + "/radiologs/");
    LevelLog inside;
    ASSERT_TRUE(inside.start(start + "/radiologs/site", {10, 5, 1000, 48000}, kTime));
    EXPECT_TRUE(std::filesystem::exists(start + "/radiologs/site/D20260309h14m05s07.log"));
    EXPECT_FALSE(std::filesystem::exists(start + "/radiologs/site/radiologs"));

    // A path the settings record cannot hold: no file, no folder.
    const std::string deep = start + "/" + std::string(240, 'x');
    LevelLog tooLong;
    EXPECT_FALSE(tooLong.start(deep, {10, 5, 1000, 48000}, kTime));
    EXPECT_FALSE(tooLong.isOpen());
    EXPECT_FALSE(std::filesystem::exists(deep));
    tooLong.write(5);  // harmless without a file
}

} // namespace
} // namespace kv
