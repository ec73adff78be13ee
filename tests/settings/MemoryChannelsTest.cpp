// Memory channel files: where they live, what their menu labels show, and what a recall
// takes from them (the receiving state only) or refuses.

#include "settings/MemoryChannels.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace kv {
namespace {

// Writes `count` raw bytes, replacing whatever the file held, so a memory file here is the plain
// memory image of a SettingsRecord. The relative names passed in resolve against the working
// folder, so a TempFolder must be alive in the calling test.
void writeBytes(const std::string& path, const void* bytes, size_t count) {
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

SettingsRecord defaults() {
    SettingsRecord r;
    setDefaults(r);
    return r;
}

// The match is on a whole path component anywhere in the start folder: "/home/op/radiomems/old"
// counts as inside and is kept, whereas "myradiomems" merely ends in the name and does not count.
// The folder comes back with a trailing slash, which numberedMemoryPath relies on when it appends
// the file name directly.
TEST(MemoryChannels, FolderIsRadiomemsUnderTheStartFolderUnlessAlreadyInside) {
    struct Case {
        const char* start;
        const char* folder;
    };
    for (Case c : {Case{"/home/op/kv", "/home/op/kv/radiomems/"}, Case{"/home/op/kv/", "/home/op/kv/radiomems/"},
                   Case{"/home/op/radiomems", "/home/op/radiomems/"},
                   Case{"/home/op/radiomems/old", "/home/op/radiomems/old/"}, Case{"/", "/radiomems/"},
                   Case{"", "./radiomems/"}}) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(memoryFolder(c.start), c.folder);
    }
    EXPECT_TRUE(startFolderIsMemoryFolder("/home/op/radiomems/old"));
    EXPECT_FALSE(startFolderIsMemoryFolder("/home/op/myradiomems"));
    EXPECT_EQ(numberedMemoryPath("/m/", 3), "/m/radiomem03.ini");
    EXPECT_EQ(numberedMemoryPath("/m/", 20), "/m/radiomem20.ini");
}

// 7050000 Hz splits into three groups, 07, 050 and 000, with leading zeros kept. The cases pin
// both ends of the usable range: 24000 and 30000000 still show, 23999 and 30000001 do not.
// Frequency and mode are judged separately, so an unknown mode leaves the frequency readable and a
// bad frequency leaves the mode name.
TEST(MemoryChannels, LabelShowsFrequencyInMegahertzGroupsAndThePaddedMode) {
    struct Case {
        int n;
        int32_t hz;
        int32_t mode;
        const char* label;
    };
    for (Case c : {Case{3, 7050000, 3, " 3  ->  07.050.000   LSB "}, Case{12, 999999, 2, "12  ->  00.999.999   USB "},
                   Case{20, 29999999, 6, "20  ->  29.999.999   C-QAM"}, Case{1, 24000, 0, " 1  ->  00.024.000   FM  "},
                   Case{2, 30000000, 1, " 2  ->  30.000.000   AM  "},
                   Case{5, 14200000, 10, " 5  ->  14.200.000   ??? "},
                   Case{6, 14200000, -1, " 6  ->  14.200.000   ??? "},
                   // Frequencies no memory may hold show as unusable, not as "00.000.-01".
                   Case{7, -1, 3, " 7  ->  ??.???.???   LSB "}, Case{8, INT32_MIN, 3, " 8  ->  ??.???.???   LSB "},
                   Case{9, 1000, 2, " 9  ->  ??.???.???   USB "}, Case{10, 23999, 2, "10  ->  ??.???.???   USB "},
                   Case{11, 30000001, 2, "11  ->  ??.???.???   USB "}, Case{13, INT32_MAX, 2, "13  ->  ??.???.???   USB "}}) {
        SCOPED_TRACE(c.label);
        SettingsRecord r = defaults();
        r.tunedHz = c.hz;
        r.mode = c.mode;
        EXPECT_EQ(memoryLabel(c.n, r), c.label);
    }
    EXPECT_EQ(emptyMemoryLabel(7), " 7");
    EXPECT_EQ(emptyMemoryLabel(17), "17");
}

// Three outcomes must stay distinct: a full label, the bare number for a missing file, and nullopt
// for a file whose size field is wrong.
TEST(MemoryChannels, LabelForAFileLooksAtTheSizeFieldOnly) {
    test::TempFolder folder;
    SettingsRecord r = defaults();
    r.tunedHz = 7050000;
    r.mode = 3;
    r.version = 114;  // another version still shows its frequency and mode
    writeBytes("other.ini", &r, sizeof r);
    EXPECT_EQ(memoryLabelForFile(3, "other.ini"), " 3  ->  07.050.000   LSB ");
    EXPECT_EQ(memoryLabelForFile(3, "missing.ini"), " 3");
    // Only the field changes; the file still holds sizeof r bytes, so the refusal comes from the
    // stored number and not from the file's length.
    r.recordSize = 935;
    writeBytes("wrongsize.ini", &r, sizeof r);
    EXPECT_EQ(memoryLabelForFile(3, "wrongsize.ini"), std::nullopt);
}

// Every recall field set to a value unlike the defaults.
void setReceivingState(SettingsRecord& r) {
    // These values must also be ones a recall accepts, or it would swap in defaults and the
    // comparison would fail. A recalled field missing from this list would hold the default in
    // both records, and the test could not notice whether it was recalled.
    r.inputMode = 0;
    r.waterfallCenterHz = 7049000;
    r.tunedHz = 7050000;
    r.centerHz = 7039000;
    r.bandwidthHz = 2000;
    r.antenna = 1;
    r.mode = 3;
    r.controlNibble = 9;
    r.ifGain = 3;
    r.bandValue = 23;
    r.attenuator = 2;
    r.autoIqBalance = 1;
    r.tuningStepIndex = 4;
    r.tuningStepHz = 1000;
    r.agcMode = -1;
    r.noiseBlanker = 1;
}

TEST(MemoryChannels, RecallTakesTheReceivingStateAndNothingElse) {
    test::TempFolder folder;
    SettingsRecord stored = defaults();
    setReceivingState(stored);
    // The memory comes from another machine: other places, devices, calibration.
    stored.mainWindowRect[0] = 400;
    stored.waterfallRect[2] = 1200;
    stored.soundInDevice = 5;
    stored.soundOutDevices[2] = 6;
    stored.iqSampleDelay = -1;
    stored.iqGain = 1.7;
    stored.iqPhaseDeg = 12.5;
    stored.sampleRate = 11025;
    stored.volume = 0.1;
    writeBytes("m.ini", &stored, sizeof stored);

    SettingsRecord live = defaults();
    // Differs from the stored 6, so the final comparison shows that the live device survives the
    // recall.
    live.soundOutDevices[2] = 1;
    const SettingsRecord before = live;
    ASSERT_EQ(readMemoryFile("m.ini", live), MemoryRead::Loaded);

    SettingsRecord expected = before;
    setReceivingState(expected);
    // Comparing all bytes catches a recalled field that was missed as well as any other field the
    // recall touched.
    EXPECT_EQ(std::memcmp(&live, &expected, sizeof live), 0);
}

// Each file breaks one rule, so no refusal can hide behind another. The stored frequencies all
// differ from the default 7000000, so a value copied before the refusal would show in the live
// record.
TEST(MemoryChannels, RecallRefusesWrongSizeOrVersionAndLeavesTheRecord) {
    test::TempFolder folder;
    SettingsRecord stored = defaults();
    stored.tunedHz = 9999000;
    stored.version = 114;
    writeBytes("v114.ini", &stored, sizeof stored);
    const int32_t header[2] = {936, 115};
    writeBytes("seven.ini", header, 7);  // the version field cut short
    writeBytes("header.ini", header, 8);  // a valid header and nothing else
    // Restores the accepted version so that the size field alone is wrong in the next file.
    stored.version = 115;
    stored.recordSize = 1000;
    writeBytes("size.ini", &stored, sizeof stored);
    // Whole valid records whose frequency the receiver cannot tune.
    stored.recordSize = 936;
    for (const auto& [name, hz] : {std::pair{"minus1.ini", -1}, std::pair{"1000hz.ini", 1000},
                                   std::pair{"above30mhz.ini", 30000001}, std::pair{"min.ini", INT32_MIN}}) {
        stored.tunedHz = hz;
        writeBytes(name, &stored, sizeof stored);
    }

    for (const char* name : {"v114.ini", "seven.ini", "header.ini", "size.ini", "minus1.ini", "1000hz.ini",
                             "above30mhz.ini", "min.ini"}) {
        SCOPED_TRACE(name);
        // A fresh record for each file keeps one failure from affecting the checks that follow.
        SettingsRecord live = defaults();
        EXPECT_EQ(readMemoryFile(name, live), MemoryRead::Refused);
        EXPECT_EQ(live.tunedHz, 7000000);
    }
    SettingsRecord live = defaults();
    EXPECT_EQ(readMemoryFile("absent.ini", live), MemoryRead::Missing);
}

// A damaged memory recalls no value the program cannot use: such fields take their
// defaults, as in the settings file; the usable ones are recalled.
TEST(MemoryChannels, RecallGivesUnusableFieldsTheirDefaults) {
    test::TempFolder folder;
    SettingsRecord stored = defaults();
    stored.mode = INT32_MIN;
    stored.bandwidthHz = INT32_MAX;
    stored.inputMode = 9;
    stored.tunedHz = 14070000;
    writeBytes("damaged.ini", &stored, sizeof stored);
    SettingsRecord live = defaults();
    // Neither the stored mode nor this live one may remain: the expected 2 can only come from the
    // defaults.
    live.mode = 4;
    ASSERT_EQ(readMemoryFile("damaged.ini", live), MemoryRead::Loaded);
    EXPECT_EQ(live.mode, 2);
    EXPECT_EQ(live.bandwidthHz, 3000);
    EXPECT_EQ(live.inputMode, 1);
    EXPECT_EQ(live.tunedHz, 14070000);
}

TEST(MemoryChannels, FolderIsCreatedOnceAndAnExistingOneIsFine) {
    test::TempFolder folder;
    const std::string memories = memoryFolder(folder.path().string());
    EXPECT_TRUE(createMemoryFolder(memories));
    EXPECT_TRUE(std::filesystem::is_directory(memories));
    EXPECT_TRUE(createMemoryFolder(memories));
    // A regular file already holding the name is not accepted as an existing folder.
    writeBytes("plainfile", "x", 1);
    EXPECT_FALSE(createMemoryFolder("plainfile"));
}

} // namespace
} // namespace kv
