// The command line and the choice of the working folder: a start from the menu entry or in
// the home folder works in the per-user data folder, a start in any other folder works
// there, as always.

#include "KalvendorVersion.h"
#include "app/CommandLine.h"
#include "app/WorkingFolder.h"

#include "AppTestSupport.h"
#include "ProgramProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

// One command line and what parsing must yield. `arguments` leaves out the program name;
// `offending` stays empty for an accepted line and then also selects the trace label.
struct LineCase {
    std::vector<const char*> arguments;
    CommandLine::Outcome outcome;
    bool dataFolder;
    std::string offending;
    std::string message;  // what the program says of it
};

// Each row goes through parseCommandLine on its own; the usage, help and version texts are checked
// once after the loop.
TEST(CommandLineTest, KnownOptionsRunAndAnythingElseIsAUsageErrorThatNamesTheValue) {
    using O = CommandLine::Outcome;
    const LineCase cases[] = {
        {{}, O::run, false, "", ""},
        {{"--data-folder"}, O::run, true, "", ""},
        {{"--help"}, O::showHelp, false, "", ""},
        {{"--version"}, O::showVersion, false, "", ""},
        {{"--data-folder", "--bogus", "--help"}, O::usageError, true, "--bogus", "unknown option '--bogus'"},
        {{"--version", "--bogus"}, O::usageError, false, "--bogus", "unknown option '--bogus'"},
        {{"data-folder"}, O::usageError, false, "data-folder", "unknown option 'data-folder'"},
        {{"-platform", "xcb"}, O::usageError, false, "-platform", "unknown option '-platform'"},
        {{"--remote=0"}, O::usageError, false, "--remote=0", "--remote=0: port 0 is outside 1..65535"},
        {{"--remote=99999"}, O::usageError, false, "--remote=99999", "--remote=99999: port 99999 is outside 1..65535"},
        {{"--remote=45x"}, O::usageError, false, "--remote=45x", "--remote=45x: '45x' is not a port number (1..65535)"},
        {{"--remote=127.0.0.1:"}, O::usageError, false, "--remote=127.0.0.1:",
         "--remote=127.0.0.1:: '' is not a port number (1..65535)"},
        {{"--remote=localhost:4532"}, O::usageError, false, "--remote=localhost:4532",
         "--remote=localhost:4532: 'localhost' is not an IPv4 or IPv6 address (a numeric one, such as 127.0.0.1 or ::1)"},
        {{"--remote=::1:4532"}, O::usageError, false, "--remote=::1:4532",
         "--remote=::1:4532: '::1:4532': write an IPv6 address in brackets, as in [::1]:4532"},
        {{"--remote=[::1]:70000"}, O::usageError, false, "--remote=[::1]:70000",
         "--remote=[::1]:70000: port 70000 is outside 1..65535"},
        {{"--remote-bind"}, O::usageError, false, "--remote-bind", "--remote-bind needs an address"},
        {{"--remote-bind="}, O::usageError, false, "--remote-bind=", "--remote-bind needs an address"},
        {{"--web", "--web-bind", "::1", "--headless"}, O::run, false, "", ""},
        {{"--web=0"}, O::usageError, false, "--web=0", "--web=0: port 0 is outside 1..65535"},
        {{"--web-bind", "box"}, O::usageError, false, "--web-bind",
         "--web-bind: 'box' is not an IPv4 or IPv6 address (a numeric one, such as 127.0.0.1 or ::1)"},
        {{"--remote-bind", "8.8.8"}, O::usageError, false, "--remote-bind",
         "--remote-bind: '8.8.8' is not an IPv4 or IPv6 address (a numeric one, such as 127.0.0.1 or ::1)"},
    };
    for (const LineCase& c : cases) {
        // The program name takes slot 0 as in main's argv, so the row's own arguments start at
        // index 1.
        std::vector<const char*> argv = {"kalvendor"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(c.offending.empty() ? "accepted" : c.offending);
        EXPECT_EQ(line.outcome, c.outcome);
        EXPECT_EQ(line.dataFolder, c.dataFolder);
        EXPECT_EQ(line.offending, c.offending);
        EXPECT_EQ(line.message, c.message);
    }
    // The argument is a full path, yet the line must show only its last part, "kalvendor".
    EXPECT_EQ(usageLine("/usr/bin/kalvendor"),
              "usage: kalvendor [--data-folder] [--remote[=PORT|=ADDRESS:PORT]] [--remote-bind ADDRESS] [--web[=PORT]] "
              "[--web-bind ADDRESS] [--headless] [--help] [--version]\n");
    // --help: every option on a line of its own; --version: the one version text.
    const std::string help = helpText("kalvendor");
    // The trailing space keeps "--remote " from being satisfied by "--remote=PORT " or
    // "--remote-bind ADDRESS ", and the newline with two blanks in front ties the match to the
    // start of a line.
    for (const char* option : {"--data-folder ", "--remote ", "--remote=PORT ", "--remote=ADDRESS:PORT ",
                               "--remote-bind ADDRESS ", "--web[=PORT] ", "--web-bind ADDRESS ", "--headless ", "-h, --help ", "--version "})
        EXPECT_NE(help.find(std::string("\n  ") + option), std::string::npos) << option;
    // rfind with position 0 can match only at index 0, so this checks how the text begins and
    // leaves open what follows the first line.
    EXPECT_EQ(versionText("/usr/bin/kalvendor").rfind(std::string("kalvendor (Kalvendor) ") + kProgramVersion + "\n", 0), 0u);
}

TEST(CommandLineTest, RemoteControlOptionsGivePortAndAddress) {
    struct RemoteCase {
        std::vector<const char*> arguments;
        bool remote;
        int port;
        const char* bind;
    };
    // A bare port leaves the address alone, so "--remote-bind=::1" still holds after
    // "--remote=4533". The brackets in "[::1]:4535" only separate address from port and are
    // dropped, giving "::1" and 4535.
    const RemoteCase cases[] = {
        {{}, false, 4532, "127.0.0.1"},
        {{"--remote"}, true, 4532, "127.0.0.1"},
        {{"--remote=7356"}, true, 7356, "127.0.0.1"},
        {{"--remote", "--remote-bind", "0.0.0.0"}, true, 4532, "0.0.0.0"},
        {{"--remote-bind=::1", "--remote=4533"}, true, 4533, "::1"},
        {{"--remote=127.0.0.2:4534"}, true, 4534, "127.0.0.2"},
        {{"--remote=[::1]:4535"}, true, 4535, "::1"},
        {{"--remote=0.0.0.0:4536", "--data-folder"}, true, 4536, "0.0.0.0"},
    };
    for (const RemoteCase& c : cases) {
        std::vector<const char*> argv = {"kalvendor"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const CommandLine line = parseCommandLine(static_cast<int>(argv.size()), argv.data());
        // A refused line makes its port and address meaningless, so the test ends here instead of
        // comparing them.
        ASSERT_EQ(line.outcome, CommandLine::Outcome::run);
        EXPECT_EQ(line.remote, c.remote);
        EXPECT_EQ(line.remotePort, c.port);
        EXPECT_EQ(line.remoteBind, c.bind);
    }
}

// A home folder and a data home inside a temporary root, set as HOME and XDG_DATA_HOME for
// the test (and put back afterwards), with the current folder restored too.
class WorkingFolderChoice : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The old values must be read before the setenv calls below replace them. A variable that
        // was not set gets no entry, which is how TearDown knows to leave it unset.
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        // Only the home and the other folder are made. The data home stays absent, so a test that
        // needs it must create it or have chooseWorkingFolder do so.
        fs::create_directory(home());
        fs::create_directory(other());
        ::setenv("HOME", home().c_str(), 1);
        ::setenv("XDG_DATA_HOME", dataHome().c_str(), 1);
    }
    void TearDown() override {
        // The process leaves the test's folders first, while place_ still exists; members are
        // destroyed only after TearDown.
        fs::current_path(previous_);
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        // Both variables have just been unset, so putting back the saved pairs restores the set
        // and the unset case alike.
        for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    }
    fs::path home() const { return place_.root() / "home"; }
    fs::path other() const { return place_.root() / "other"; }
    fs::path dataHome() const { return place_.root() / "data"; }
    // The expected path is built here by hand, so the tests do not measure dataFolderPath against
    // itself.
    fs::path dataFolder() const { return dataHome() / "kalvendor"; }

    test::Workplace place_;
    fs::path previous_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The environment changes between the calls, so dataFolderPath has to read it each time and not
// keep its first answer.
TEST_F(WorkingFolderChoice, DataFolderFollowsXdgDataHomeOnlyWhenItIsAbsolute) {
    EXPECT_EQ(dataFolderPath(), dataFolder().string());
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    // A relative value is treated like a missing one: the path falls back to .local/share under
    // HOME.
    EXPECT_EQ(dataFolderPath(), (home() / ".local/share/kalvendor").string());
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(dataFolderPath(), (home() / ".local/share/kalvendor").string());
}

TEST_F(WorkingFolderChoice, HomeFolderOrTheOptionEnterTheDataFolderAnyOtherFolderStays) {
    struct Case {
        const char* name;
        fs::path start;
        bool option;
        fs::path expected;
    };
    // The rows run in order in one home: the first finds no data folder and has it created, the
    // second enters the one already there.
    const Case cases[] = {
        {"home folder", home(), false, dataFolder()},
        {"menu entry from another folder", other(), true, dataFolder()},
        {"terminal in another folder", other(), false, other()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // chooseWorkingFolder changes the folder of the whole process, so each row must set its
        // own start; otherwise the second would begin in the data folder.
        fs::current_path(c.start);
        const WorkingFolderResult result = chooseWorkingFolder(c.option);
        ASSERT_TRUE(result.ok) << result.error;
        // equivalent compares the folders themselves, not their spelling, so a link somewhere in
        // the temporary path does not matter.
        EXPECT_TRUE(fs::equivalent(fs::current_path(), c.expected));
    }
    // Created, parents included, for this user alone.
    EXPECT_EQ(fs::status(dataFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    // Nothing in the fixture creates the data home, so its mode shows how a missing parent is
    // made: 0700, like the folder itself.
    EXPECT_EQ(fs::status(dataHome()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(WorkingFolderChoice, ExistingFolderIsKeptAsItIs) {
    fs::create_directories(dataFolder());
    // Mode 0750 is wider than the 0700 of a newly made folder, and the folder is accepted all the
    // same.
    fs::permissions(dataFolder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    test::writeFile(dataFolder() / "Kalvendor.ini", test::Bytes(936, 1));
    fs::current_path(home());
    ASSERT_TRUE(chooseWorkingFolder(false).ok);
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dataFolder()));
    // The relative name is resolved in the new current folder, so this shows both that the folder
    // was entered and that its 936 bytes are untouched.
    EXPECT_EQ(test::readFile("Kalvendor.ini"), test::Bytes(936, 1));
}

TEST_F(WorkingFolderChoice, RefusesALinkAFileOrAFolderOfAnotherUser) {
    struct Case {
        const char* name;
        // Puts the obstacle at dataFolder(); it runs after the data home has been wiped, so it
        // must create the parents it needs.
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"symbolic link", [&] {
             // The link leads to a real, usable folder, so the link itself is the only ground for
             // refusal.
             fs::create_directories(other() / "elsewhere");
             fs::create_directories(dataHome());
             fs::create_directory_symlink(other() / "elsewhere", dataFolder());
         }, "it is a symbolic link"},
        {"plain file", [&] {
             fs::create_directories(dataHome());
             test::writeFile(dataFolder(), test::Bytes(3, 'x'));
         }, "it is not a folder"},
        {"another user's folder", [&] {
             fs::create_directories(dataFolder());
             // Giving a folder away needs privileges. When chown fails, the empty folder is
             // removed again, and its absence tells the loop below to skip the row.
             if (::chown(dataFolder().c_str(), 65534, 65534) != 0) fs::remove(dataFolder());
         }, "it belongs to another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's obstacle. A symbolic link is removed as a link, without
        // touching the folder it points to.
        fs::remove_all(dataHome());
        c.make();
        // symlink_status examines the entry itself without following a link, so only a path where
        // nothing was made counts as missing.
        if (!fs::exists(fs::symlink_status(dataFolder()))) {
            std::printf("[ SKIPPED  ] %s: needs root to give a folder away\n", c.name);
            continue;
        }
        fs::current_path(home());
        const WorkingFolderResult result = chooseWorkingFolder(false);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, "Cannot use the data folder " + dataFolder().string() + ": " + c.reason);
        // A refusal must come before any change of folder, or the process would go on working in a
        // place it had rejected.
        EXPECT_TRUE(fs::equivalent(fs::current_path(), home())) << "the current folder is left as it was";
    }
}

// The real program, with a home folder and XDG folders of its own: started in the home
// folder, or from another folder with the menu entry's option, it keeps every file in the
// data folder, and nothing lands in the folder it was started in.
TEST(ProgramWorkingFolder, StartFromHomeOrMenuWritesOnlyIntoTheDataFolder) {
    struct Case {
        const char* name;
        bool inHome;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"home folder", true, {}},
        {"menu entry", false, {"--data-folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new set of folders for each row, so the second start cannot pass on files left by the
        // first.
        test::Workplace place;
        const fs::path home = place.root() / "home", data = place.root() / "data", xdg = place.root() / "xdg";
        fs::create_directory(home);
        // The configuration and cache folders are pointed below this one, apart from the two
        // folders searched for strays at the end. The data home is not created, so the program has
        // to make it.
        fs::create_directory(xdg);
        const fs::path start = c.inHome ? home : place.work();
        test::Program program(start, place.runtime(),
                              {c.arguments,
                               {{"HOME", home.string()},
                                {"XDG_DATA_HOME", data.string()},
                                {"XDG_CONFIG_HOME", (xdg / "config").string()},
                                {"XDG_CACHE_HOME", (xdg / "cache").string()}}});
        const fs::path folder = data / "kalvendor";
        // The program runs as a process of its own, so its trace is polled; the signal goes out
        // only once the " cr1" marker shows that start-up got that far.
        ASSERT_TRUE(test::waitFor([&] {
            const test::Bytes trace = test::readFile(folder / "dtrace.txt");
            return std::string(trace.begin(), trace.end()).find(" cr1\n") != std::string::npos;
        })) << "the program did not come up with its trace in " << folder;
        program.signal(SIGTERM);
        // Exit code 0 means SIGTERM led to an orderly end. Waiting for it also makes sure the
        // files checked below are no longer being written.
        ASSERT_EQ(program.wait(), 0);

        EXPECT_EQ(test::readFile(folder / "Kalvendor.ini").size(), 936u);
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        std::vector<std::string> strays;
        // Both folders are searched in either row, so a file put in the home by a start from the
        // menu entry is noticed too.
        for (const fs::path& where : {home, place.work()})
            for (const auto& entry : fs::recursive_directory_iterator(where)) strays.push_back(entry.path().string());
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(strays.empty()) << "files outside the data folder, first: " << strays.front();
    }
}

} // namespace
} // namespace kv
