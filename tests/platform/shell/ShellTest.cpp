// Shell services against stand-in programs: a test folder on PATH holds scripts named like
// the desktop's opener and volume control that write down the arguments they were given.

#include "platform/shell/Shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

// Each run of a stand-in writes "<name> <pid>", then one line per argument, then "end", into
// its own file; the volume control stand-in then waits until it is terminated and notes it.
// Its trap is set before the file appears (a test terminates it once it sees the file), and
// only notes the signal, so that the note always follows the complete file.
const char* const kStandIn = R"sh(#!/bin/sh
out="$KV_SHELL_LOG/run.$$"
terminated=
[ "$(basename "$0")" = pavucontrol ] && trap 'terminated=1' TERM
{ printf '%s %s\n' "$(basename "$0")" "$$"; for a in "$@"; do printf '%s\n' "$a"; done; echo end; } > "$out.tmp"
mv "$out.tmp" "$out"
if [ "$(basename "$0")" = pavucontrol ]; then
  while [ -z "$terminated" ]; do /bin/sleep 0.05; done
  echo terminated >> "$out"
fi
)sh";

struct StandInRun {
    std::string program;
    long pid = 0;
    std::vector<std::string> arguments;
    bool terminated = false;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("kv_shell_test_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "bin");
        fs::create_directories(root / "log");
        fs::create_directories(root / "work");
        for (const char* name : {"xdg-open", "pavucontrol"}) {
            fs::path script = root / "bin" / name;
            std::ofstream(script) << kStandIn;
            fs::permissions(script, fs::perms::owner_all);
        }
        savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        savedDir = fs::current_path();
        setenv("PATH", ((root / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("KV_SHELL_LOG", (root / "log").c_str(), 1);
        fs::current_path(root / "work");
    }
    void TearDown() override {
        closeVolumeControl();
        fs::current_path(savedDir);
        setenv("PATH", savedPath.c_str(), 1);
        fs::remove_all(root);
    }

    std::vector<StandInRun> runs() const {
        std::vector<StandInRun> found;
        for (const auto& entry : fs::directory_iterator(root / "log")) {
            if (entry.path().extension() == ".tmp") continue;
            std::ifstream file(entry.path());
            StandInRun run;
            file >> run.program >> run.pid;
            std::string line;
            std::getline(file, line);
            while (std::getline(file, line) && line != "end") run.arguments.push_back(line);
            while (std::getline(file, line)) run.terminated |= line == "terminated";
            found.push_back(run);
        }
        return found;
    }
    bool waitFor(const std::function<bool()>& done) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    StandInRun runOf(long pid) const {
        for (const StandInRun& run : runs())
            if (run.pid == pid) return run;
        return {};
    }

    fs::path root;
    std::string savedPath;
    fs::path savedDir;
};

TEST_F(ShellTest, OpensADocumentByItsAbsolutePathAsOneArgument) {
    // File names that a command line would split or run.
    for (const char* name : {"help.pdf", "my help; touch pwned.pdf", "$(touch pwned).pdf", "-help.pdf"}) {
        SCOPED_TRACE(name);
        fs::remove_all(root / "log");
        fs::create_directories(root / "log");
        std::ofstream(root / "work" / name) << "%PDF";
        ASSERT_TRUE(openDocument(name));
        ASSERT_TRUE(waitFor([&] { return runs().size() == 1; }));
        StandInRun run = runs().front();
        EXPECT_EQ(run.program, "xdg-open");
        EXPECT_EQ(run.arguments, (std::vector<std::string>{(root / "work" / name).string()}));
    }
    EXPECT_FALSE(fs::exists(root / "work" / "pwned"));
    EXPECT_FALSE(fs::exists(root / "work" / "pwned.pdf"));
}

TEST_F(ShellTest, RefusesMissingDocumentsUnknownLinksAndMissingPrograms) {
    EXPECT_FALSE(openDocument("help.pdf"));  // not there
    EXPECT_FALSE(openUrl("--help"));
    EXPECT_FALSE(openUrl("file:///etc/passwd"));
    EXPECT_FALSE(openUrl("javascript:alert(1)"));
    ASSERT_TRUE(openUrl("mailto:someone@example.org"));
    ASSERT_TRUE(openUrl("https://example.org/a b;c"));
    ASSERT_TRUE(waitFor([&] { return runs().size() == 2; }));
    std::vector<std::string> links;
    for (const StandInRun& run : runs()) links.push_back(run.arguments.at(0));
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{"https://example.org/a b;c", "mailto:someone@example.org"}));

    // Without the programs on PATH: a plain false, nothing else.
    setenv("PATH", (root / "log").c_str(), 1);
    std::ofstream("help.pdf") << "%PDF";
    EXPECT_FALSE(openDocument("help.pdf"));
    EXPECT_FALSE(startVolumeControl(VolumePage::Playback));
    EXPECT_EQ(volumeControlProcessId(), 0);
}

TEST_F(ShellTest, StartsTheVolumeControlOnItsPageAndEndsTheOneItStarted) {
    ASSERT_TRUE(startVolumeControl(VolumePage::Recording));
    long first = volumeControlProcessId();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(waitFor([&] { return runOf(first).pid == first; }));
    EXPECT_EQ(runOf(first).arguments, (std::vector<std::string>{"--tab=2"}));

    // Starting again ends the first one.
    ASSERT_TRUE(startVolumeControl(VolumePage::Playback));
    long second = volumeControlProcessId();
    ASSERT_GT(second, 0);
    EXPECT_NE(second, first);
    ASSERT_TRUE(waitFor([&] { return runOf(first).terminated; }));
    ASSERT_TRUE(waitFor([&] { return runOf(second).pid == second; }));
    EXPECT_EQ(runOf(second).arguments, (std::vector<std::string>{"--tab=1"}));
    EXPECT_FALSE(runOf(second).terminated);

    closeVolumeControl();
    ASSERT_TRUE(waitFor([&] { return runOf(second).terminated; }));
    EXPECT_EQ(volumeControlProcessId(), 0);
    closeVolumeControl();  // nothing left to end
}

TEST_F(ShellTest, LeavesAVolumeControlAloneOnceItHasEndedByItself) {
    ASSERT_TRUE(startVolumeControl(VolumePage::Playback));
    long pid = volumeControlProcessId();
    ASSERT_TRUE(waitFor([&] { return runOf(pid).pid == pid; }));
    // The user closes it: the id we kept no longer names our process.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(waitFor([&] { return volumeControlProcessId() == 0; }));
    closeVolumeControl();
    EXPECT_FALSE(runOf(pid).terminated);
}

// With the start hook installed nothing is started: the hook sees the argument vector.
TEST_F(ShellTest, StartHookSeesTheArgumentVectorInsteadOfAStart) {
    std::vector<std::vector<std::string>> seen;
    setShellStartHook([&](const std::vector<std::string>& arguments) {
        seen.push_back(arguments);
        return true;
    });
    std::ofstream(root / "work" / "help.pdf") << "%PDF";
    EXPECT_TRUE(openDocument("help.pdf"));
    EXPECT_TRUE(openUrl("mailto:a@b.c"));
    setShellStartHook({});
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"xdg-open", (fs::canonical(root / "work") / "help.pdf").string()},
                                                           {"xdg-open", "mailto:a@b.c"}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(runs().empty());
}

} // namespace
} // namespace kv
