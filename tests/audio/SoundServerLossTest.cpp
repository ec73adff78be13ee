// A sound server that goes away while the program plays to it: closing the playback set
// must come back within a bound (the device call is given up), and the set says which
// device was lost.

#include "audio/BufferCursor.h"
#include "audio/Player.h"
#include "platform/sound/SoundDevices.h"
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

TEST_F(SoundServerLoss, CloseReturnsWithinABoundAfterTheServerIsKilled) {
    int pulse = deviceNumberNamed("pulse");
    ASSERT_GE(pulse, 0) << "PortAudio does not list the ALSA pulse device";
    settings.soundOutDevices[0] = pulse;
    settings.waveOutDeviceCount = soundDeviceCount();

    // Never destroyed here when the device hangs: a stream given up stays to the process end.
    auto* player = new PlayerM16(2048, 48000);
    player->setBuffering(2, kShallow);
    AutoResetEvent event;
    ASSERT_TRUE(player->Open(event, false));
    std::atomic<bool> stop{false};
    std::atomic<int> played{0};
    std::thread worker([&] {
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
    ASSERT_GE(played.load(), 8) << "the player did not play";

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
    stop = true;
    worker.join();

    // Close gives up the device within its 2 s bound (plus the mixer restore).
    auto closing = std::async(std::launch::async, [player] { player->Close(); });
    const bool returned = closing.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    ASSERT_TRUE(returned) << "Close hangs on a sound server that has gone away";
    EXPECT_TRUE(takeLostSoundDevices().empty()) << "a lost device is told once";
    delete player;

    // With a server back, a new playback set on the same device plays again.
    server_.stop();
    std::string why;
    ASSERT_TRUE(server_.start(why)) << why;
    PlayerM16 again(2048, 48000);
    again.setBuffering(2, kShallow);
    AutoResetEvent againEvent;
    ASSERT_TRUE(again.Open(againEvent, false));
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

} // namespace
} // namespace kv
