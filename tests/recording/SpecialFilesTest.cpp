// Recordings never write through what is planted at their name (a link to another file, a
// FIFO, a folder, a dangling link): the file is created exclusively, without following a
// link, at the next free name; and only a regular file is opened for playback, without
// waiting on a FIFO that has no writer.

#include "recording/WavFile.h"

#include "settings/SettingsRecord.h"
#include "tests/settings/TempFolder.h"
#include "WavBytes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

void recordSettings() {
    setDefaults();
    settings.sampleRate = 48000;
}

const Bytes kPrecious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', ' ', 'd', 'a', 't', 'a', '\n'};

struct Planted {
    const char* name;
    std::function<void(const fs::path& at, const fs::path& precious)> plant;
};

void PrintTo(const Planted& c, std::ostream* out) { *out << c.name; }

const Planted kPlanted[] = {
    {"LinkToAFile", [](const fs::path& at, const fs::path& precious) { fs::create_symlink(precious, at); }},
    {"DanglingLink", [](const fs::path& at, const fs::path& precious) { fs::create_symlink(precious.string() + ".none", at); }},
    {"Fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    {"Folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    {"RegularFile", [](const fs::path& at, const fs::path& precious) { fs::copy_file(precious, at); }},
};

class RecordingOverPlanted : public ::testing::TestWithParam<Planted> {
protected:
    test::TempFolder folder;
};

TEST_P(RecordingOverPlanted, TakesTheNextFreeNameAndLeavesItAlone) {
    recordSettings();
    const fs::path precious = folder.path() / "precious.txt";
    test::writeBytes(precious, kPrecious);
    const fs::path at = folder.path() / "RX20270104h03m15s00_07000000.wav";
    GetParam().plant(at, precious);
    // The first free name is taken too when a plain file is there.
    test::writeBytes(folder.path() / "RX20270104h03m15s00_07000000-2.wav", kPrecious);
    const auto before = fs::symlink_status(at).type();

    WavFile file;
    file.setReceiverSettings(test::recordedFromRecord());
    ASSERT_TRUE(file.openWrite(at.c_str()));
    EXPECT_EQ(file.path(), (folder.path() / "RX20270104h03m15s00_07000000-3.wav").string());
    const Bytes frames(8192, 1);
    EXPECT_TRUE(file.writeBytes(frames.data(), int(frames.size())));
    EXPECT_EQ(file.close(), 0);

    EXPECT_EQ(test::readBytes(precious), kPrecious) << "the link's target is untouched";
    EXPECT_EQ(fs::symlink_status(at).type(), before) << "what was planted stays";
    EXPECT_EQ(test::readBytes(folder.path() / "RX20270104h03m15s00_07000000-2.wav"), kPrecious);
    const Bytes recorded = test::readBytes(file.path());
    ASSERT_GE(recorded.size(), 44u + 8192u);
    EXPECT_EQ(std::string(recorded.begin(), recorded.begin() + 4), "RIFF");
}

INSTANTIATE_TEST_SUITE_P(Planted, RecordingOverPlanted, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingNames, NextFreeNameKeepsTheExtensionAndTheFolder) {
    test::TempFolder folder;
    recordSettings();
    const struct {
        const char* wanted;
        const char* taken;  // a name planted first
        const char* expected;
    } cases[] = {
        {"take.wav", "take.wav", "take-2.wav"},
        {"noext", "noext", "noext-2"},
        {"dir.v1/take", "dir.v1/take", "dir.v1/take-2"},  // a dot of the folder is no extension
        {".hidden", ".hidden", ".hidden-2"},
    };
    fs::create_directory(folder.path() / "dir.v1");
    for (const auto& c : cases) {
        test::writeBytes(folder.path() / c.taken, kPrecious);
        WavFile file;
        file.setReceiverSettings(test::recordedFromRecord());
        ASSERT_TRUE(file.openWrite((folder.path() / c.wanted).c_str())) << c.wanted;
        EXPECT_EQ(file.path(), (folder.path() / c.expected).string());
        file.close();
    }
}

// Opens `path` for playback in a child process, so that an open that waits for ever is
// seen as one: the child's exit status, or -1 when it had not ended after 10 s.
int openForPlaybackInChild(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        WavFile file;
        ::_exit(file.openRead(path.c_str()) ? 1 : 0);
    }
    for (int i = 0; i < 2000; ++i) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

TEST(PlaybackOfSpecialFiles, OnlyARegularFileOpensAndNothingWaits) {
    test::TempFolder folder;
    const fs::path fifo = folder.path() / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder.path() / "folder.wav");
    fs::create_symlink("/dev/zero", folder.path() / "zero.wav");
    for (const char* name : {"fifo.wav", "folder.wav", "zero.wav", "missing.wav"})
        EXPECT_EQ(openForPlaybackInChild((folder.path() / name).string()), 0) << name << " is refused at once";
}

} // namespace
} // namespace kv
