// The listening aids in the running controller on the simulated receiver: the played
// audio reaches a decoder's socket on the loopback at the output's rate and level, and the
// NB and Setup menu items switch the aids, move their marks and note the extra settings.

#include "ControllerFixture.h"

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "resources/Commands.h"
#include "settings/ExtraSettings.h"

namespace kv {
namespace {

using test::ControllerTest;

// A decoder's socket on 127.0.0.1 (the system picks the port).
struct DecoderSocket {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    uint16_t port = test::bindLoopback(fd);
    ~DecoderSocket() { ::close(fd); }
    // Appends every waiting datagram's samples (mono, little-endian); false when none.
    bool drain(std::vector<int16_t>& samples) {
        bool any = false;
        uint8_t d[2048];
        for (ssize_t n; (n = ::recv(fd, d, sizeof d, 0)) > 0; any = true)
            for (ssize_t i = 0; i + 1 < n; i += 2) samples.push_back(static_cast<int16_t>(d[i] | (d[i + 1] << 8)));
        return any;
    }
};

// Amplitude of the component at `hz`, averaged over windows of 1024 samples (47 Hz wide,
// so a tone a few hertz off is measured at its full level).
double toneAmplitude(const std::vector<int16_t>& v, std::size_t first, std::size_t count, double hz) {
    double sum = 0.0;
    int windows = 0;
    for (std::size_t at = first; at + 1024 <= first + count; at += 1024, ++windows) {
        double c = 0.0, s = 0.0;
        for (std::size_t n = 0; n < 1024; ++n) {
            const double w = 2.0 * 3.141592653589793 * hz * n / 48000.0;
            c += v[at + n] * std::cos(w);
            s += v[at + n] * std::sin(w);
        }
        sum += 2.0 * std::hypot(c, s) / 1024;
    }
    return windows > 0 ? sum / windows : 0.0;
}

TEST_F(ControllerTest, PlayedAudioReachesALoopbackDecoderAtTheOutputRateAndLevel) {
    DecoderSocket decoder;
    std::vector<std::string> problems;
    extraSettings.parse("udp.enabled = 1\nudp.port = " + std::to_string(decoder.port) + "\nudp.channels = 1\n",
                        problems);
    ASSERT_TRUE(start());
    EXPECT_TRUE(menu().isChecked(command::kUdpAudioOn));
    EXPECT_TRUE(menu().isChecked(command::kUdpMono));

    // The simulated receiver's USB tone at 7000000 Hz: 1200 Hz, brought to the AGC's
    // output peak of 8192.
    std::vector<int16_t> samples;
    std::chrono::steady_clock::time_point first{};
    const auto started = std::chrono::steady_clock::now();
    test::pumpUntil([&] {
        if (decoder.drain(samples) && first == std::chrono::steady_clock::time_point{}) {
            first = std::chrono::steady_clock::now();
            samples.clear();  // the rate is counted from the first arrival on
        }
        return std::chrono::steady_clock::now() - started > std::chrono::seconds(4);
    }, 6000);
    decoder.drain(samples);
    ASSERT_NE(first, std::chrono::steady_clock::time_point{}) << "no datagram arrived";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    const double rate = samples.size() / seconds;
    EXPECT_NEAR(rate, 48000.0, 48000.0 * 0.1);
    ASSERT_GT(samples.size(), 48000u * 2);
    const std::size_t tail = samples.size() - 48000;  // the last second, the AGC settled
    const double amplitude = toneAmplitude(samples, tail, 48000, 1200.0);
    EXPECT_NEAR(20.0 * std::log10(amplitude / 8192.0), 0.0, 2.0) << amplitude;
    EXPECT_EQ(c().listening.udpSender().droppedDatagrams(), 0u);
}

TEST_F(ControllerTest, NoiseReductionAndUdpItemsSwitchTheAidsAndNoteTheirSettings) {
    std::vector<std::string> problems;
    extraSettings.parse("other.key = kept\n", problems);
    ASSERT_TRUE(start());
    EXPECT_TRUE(menu().isChecked(command::kNoiseReductionOff));
    EXPECT_TRUE(menu().isChecked(command::kNoiseReductionMedium));
    EXPECT_TRUE(menu().isChecked(command::kUdpAudioOff));

    ASSERT_TRUE(menu().choose(command::kNoiseReductionOn));
    ASSERT_TRUE(menu().choose(command::kNoiseReductionStrong));
    ASSERT_TRUE(menu().choose(command::kUdpStereo));
    test::pumpUntil([&] { return menu().isChecked(command::kUdpStereo); });
    EXPECT_EQ(c().receiver.params().noiseReduction, 1);
    EXPECT_EQ(c().receiver.params().noiseReductionStrength, 1.0);
    EXPECT_EQ(checked(command::kNoiseReductionOn, command::kNoiseReductionStrong),
              (std::vector<int>{command::kNoiseReductionOn, command::kNoiseReductionStrong}));
    EXPECT_TRUE(menu().isChecked(command::kUdpStereo));
    EXPECT_FALSE(menu().isChecked(command::kUdpMono));
    EXPECT_EQ(extraSettings.get("nr.enabled"), "1");
    EXPECT_EQ(extraSettings.get("nr.strength"), "1");
    EXPECT_EQ(extraSettings.get("udp.channels"), "2");
    EXPECT_EQ(extraSettings.get("other.key"), "kept");

    ASSERT_TRUE(menu().choose(command::kNoiseReductionOff));
    test::pumpUntil([&] { return menu().isChecked(command::kNoiseReductionOff); });
    EXPECT_EQ(c().receiver.params().noiseReduction, 0);
    EXPECT_EQ(extraSettings.get("nr.enabled"), "0");
}

// A destination off this computer written into the extra settings by hand is asked about
// at start as the dialog asks, once the window is on the screen; nothing goes out before
// the answer, and after a No the sending stays off. (A Yes would send off this computer,
// which the tests never do.)
TEST_F(ControllerTest, AHandWrittenDestinationOffThisComputerIsAskedAboutBeforeAnythingIsSent) {
    std::vector<std::string> problems;
    extraSettings.parse("udp.enabled = 1\nudp.host = 192.0.2.7\nudp.port = 7355\n", problems);
    answer = IDNO;
    ASSERT_TRUE(window.create(kMainWindowClass, kMainWindowClass, {50, 50, 850, 650}));
    EXPECT_TRUE(boxes.empty()) << "a box while the window is being made is never seen";
    EXPECT_FALSE(c().listening.udpSender().running());
    window.show(SW_SHOWNORMAL);
    ASSERT_TRUE(test::pumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].caption, "UDP audio");
    EXPECT_EQ(boxes[0].text, "The received audio will leave this computer for 192.0.2.7:7355, unencrypted.\r\nSend it there?");
    test::pumpUntil([&] { return menu().isChecked(command::kUdpAudioOff); });
    EXPECT_TRUE(menu().isChecked(command::kUdpAudioOff));
    EXPECT_FALSE(c().listening.udpSender().running());
    EXPECT_EQ(c().listening.udpSender().sentDatagrams(), 0u);
    EXPECT_EQ(extraSettings.get("udp.enabled"), "0");
    EXPECT_EQ(extraSettings.get("udp.host"), "192.0.2.7");
    EXPECT_EQ(boxes.size(), 1u);
    std::vector<std::string> none;
    extraSettings.parse("", none);
}

} // namespace
} // namespace kv
