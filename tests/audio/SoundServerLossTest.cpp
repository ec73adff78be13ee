// A sound server that goes away (killed) or freezes (stopped) while the program plays to
// it: closing the playback set must come back within a bound (the device and mixer calls
// are given up), and the set says which device was lost.

#include "audio/BufferCursor.h"
#include "audio/Player.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/SoundSystem.h"
#include "tests/audio/PrivatePulseFixture.h"
#include "tests/platform/sound/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace kv {
namespace {


using test::deviceNumberNamed;

using SoundServerLoss = test::PrivatePulseTest;

// The program's playback depth: two buffers, quarter-block callbacks, half a block held by
// the device.
const StreamBuffering kShallow{512, 1024};

// A playback set on the server's "pulse" device that has played a few buffers; its worker
// thread hands the buffers back until `stop`.
struct PlayingSet {
    PlayingSet() : player(new PlayerM16(2048, 48000)) {}
    bool start(SoundDeviceChoice& devices) {
        player->setBuffering(2, kShallow);
        if (!player->Open(event, false, devices)) return false;
        worker = std::thread([this] {
            while (!stop) {
                event.wait(100);
                while (!stop && player->IsBufferDone()) {
                    player->NextBuffer();
                    ++played;
                }
            }
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (played < 8 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return played >= 8;
    }
    void end() {
        stop = true;
        if (worker.joinable()) worker.join();
    }
    // Never destroyed here when the device hangs: a stream given up stays to the process end.
    PlayerM16* player;
    AutoResetEvent event;
    std::atomic<bool> stop{false};
    std::atomic<int> played{0};
    std::thread worker;
};

// True when `call` returned within `seconds` (far more than the bounds it is made of). A
// call that hangs is left running on its own thread, so the test fails instead of hanging.
template <class Call>
bool returnsWithin(int seconds, Call call) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([done, call]() mutable {
        call();
        done->set_value();
    }).detach();
    return returned.wait_for(std::chrono::seconds(seconds)) == std::future_status::ready;
}

void playOnPulse(SoundDeviceChoice& devices) {
    int pulse = deviceNumberNamed("pulse");
    ASSERT_GE(pulse, 0) << "PortAudio does not list the ALSA pulse device";
    devices.soundOutDevices[0] = pulse;
    devices.waveOutDeviceCount = soundDeviceCount();
}

TEST_F(SoundServerLoss, CloseReturnsWithinABoundAfterTheServerIsKilled) {
    playOnPulse(devices);
    PlayingSet set;
    ASSERT_TRUE(set.start(devices)) << "the player did not play";

    takeLostSoundDevices();
    server_.killServer();
    // The loss is noticed while the stream runs, named once.
    std::vector<std::string> lost;
    const auto noticeBy = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (lost.empty() && std::chrono::steady_clock::now() < noticeBy) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lost = takeLostSoundDevices();
    }
    EXPECT_EQ(lost, std::vector<std::string>{"pulse"});
    set.end();

    // Close gives up the device within its 2 s bound (plus the mixer restore).
    PlayerM16* player = set.player;
    ASSERT_TRUE(returnsWithin(10, [player] { player->Close(); })) << "Close hangs on a sound server that has gone away";
    EXPECT_TRUE(takeLostSoundDevices().empty()) << "a lost device is told once";
    delete player;

    // With a server back, a new playback set on the same device plays again.
    server_.stop();
    std::string why;
    ASSERT_TRUE(server_.start(why)) << why;
    PlayerM16 again(2048, 48000);
    again.setBuffering(2, kShallow);
    AutoResetEvent againEvent;
    ASSERT_TRUE(again.Open(againEvent, false, devices));
    int completed = 0;
    const auto playBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (completed < 8 && std::chrono::steady_clock::now() < playBy) {
        againEvent.wait(100);
        while (again.IsBufferDone()) {
            again.NextBuffer();
            ++completed;
        }
    }
    EXPECT_GE(completed, 8) << "no sound after the server came back";
    again.Close();
}

// A frozen server (SIGSTOP) answers nothing and never closes its socket: the stream calls
// and the mixer restore of Close each give up after their bound, and once a call was given
// up the sound system is not waited on again (a new open fails at once). The process
// keeps the given-up library to its end, so this test runs in a process of its own (as
// CTest runs every test).
TEST_F(SoundServerLoss, CloseAndAnOpenReturnWithinABoundWhileTheServerIsFrozen) {
    playOnPulse(devices);
    PlayingSet set;
    ASSERT_TRUE(set.start(devices)) << "the player did not play";
    server_.freezeServer();
    set.end();
    PlayerM16* player = set.player;
    ASSERT_TRUE(returnsWithin(10, [player] { player->Close(); })) << "Close hangs on a frozen sound server";
    EXPECT_TRUE(soundSystemGivenUp()) << "a mixer call that hung gave the sound system up";

    // Kept to the process end (reachable, so not a leak): a stream given up stays open.
    static PlayerM16* const again = new PlayerM16(2048, 48000);
    auto opened = std::make_shared<std::atomic<int>>(-1);
    ASSERT_TRUE(returnsWithin(10, [opened, chosen = devices]() mutable {
        AutoResetEvent event;
        *opened = again->Open(event, false, chosen) ? 1 : 0;
    })) << "Open hangs on a frozen sound server";
    EXPECT_EQ(opened->load(), 0);
}

} // namespace
} // namespace kv
