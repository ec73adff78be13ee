/*
 * Runs the capture and playback buffer sets against scripted sound devices and checks which
 * buffers are queued, which device was opened, what a failure reports and what the mixer lines
 * hold. In the ring tests a gated device is registered, its number goes into `devices`, the set is
 * opened with an event, and each allowed block signals that event. The test then calls NextBuffer,
 * and makes a cursor before it when it wants the finished buffer, because the cursor stays on the
 * buffer that was current at its making. The fixture restores the settings and gives each test
 * fresh `devices`, so a test may change both.
 */
#include "audio/BufferCursor.h"
#include "audio/Player.h"
#include "audio/Recorder.h"
#include "tests/audio/BufferSetFixture.h"
#include "tests/platform/sound/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cstring>

namespace kv {
namespace {

using test::BufferSetTest;
using test::deviceNumberNamed;
using test::Registered;
using test::ScriptedDevice;

// A snapshot from one load of the flags. The answer stays true only while no block can complete,
// so the ring tests ask it with the device gated.
bool queued(const WaveHeader& h) { return (h.flags.load() & kHeaderInQueue) != 0; }

// Sets only the rate; stereo and 16 bits rest on the defaults of WaveFormat, so a change of those
// defaults changes what these tests ask of the devices.
WaveFormat stereo16(int rate) {
    WaveFormat f;
    f.sampleRate = rate;
    return f;
}

// Makes the automatic choice keep the device stored in `devices`.
void keepStoredDevices(SoundDeviceChoice& devices) {
    // Call this after the scripted device is registered: the stored counts must equal the count at
    // the time of the open, or the automatic choice may replace the device the test stored.
    devices.waveInDeviceCount = soundDeviceCount();
    devices.waveOutDeviceCount = soundDeviceCount();
}

// Capture keeps one of its eight buffers back: 0 to 6 are queued and 7 is free. When 0 is done,
// NextBuffer queues 7 and makes 1 current, so 0 stays out of the queue while its samples are read.
TEST_F(BufferSetTest, AfterStartSevenBuffersAreQueuedAndNextBufferHandsBackThePreviousOne) {
    auto device = std::make_shared<ScriptedDevice>("Scripted capture ring", 2, 0);
    // Gated before Start, so that no block completes while the seven queued headers are being
    // checked.
    device->gate();
    Registered registered(device);
    devices.soundInDevice = deviceNumberNamed("Scripted capture ring");
    keepStoredDevices(devices);

    // Declared before the recorder and therefore destroyed after it, also when a failed ASSERT
    // leaves the test early with the recorder still started.
    AutoResetEvent event;
    RecorderM16 recorder(2048, 48000);
    ASSERT_TRUE(recorder.Start(event, devices));
    EXPECT_TRUE(recorder.isActive());
    EXPECT_EQ(recorder.openStatus(), 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(queued(recorder.header(i))) << i;
    EXPECT_FALSE(queued(recorder.header(7)));

    // Lets one block through. The wait is limited to two seconds, so a missing signal fails the
    // test and does not hang it.
    device->allow(1);
    ASSERT_TRUE(event.wait(2000));
    ASSERT_TRUE(recorder.IsBufferDone());
    BufferCursor cursor(recorder);
    recorder.NextBuffer();
    EXPECT_EQ(recorder.currentIndex(), 1);
    EXPECT_TRUE(queued(recorder.header(7)));
    EXPECT_FALSE(queued(recorder.header(0)));
    // The completed buffer stays readable through the cursor: frame 5 of the counter.
    EXPECT_EQ(cursor.GetSample(10), 5);
    // Samples are interleaved, so frame 5 has its left sample at 2 * 5 = 10 and its right one at
    // 11; the device's counter is negated on the right.
    EXPECT_EQ(cursor.GetSample(11), -5);

    device->openGate();
    recorder.Stop();
    EXPECT_EQ(recorder.openStatus(), Recorder::kClosed);
    // Stopping hands every queued buffer back done; a worker's loop over them still ends.
    int handled = 0;
    // The limit of 100 only keeps a loop that would not end from hanging the test; the real bound,
    // one pass over the eight buffers, is checked after it.
    while (recorder.IsBufferDone() && handled < 100) {
        recorder.NextBuffer();
        ++handled;
    }
    EXPECT_LE(handled, 8);
}

// Playback keeps no buffer back: all eight are queued at Open, and NextBuffer queues the finished
// buffer again at once. The new samples are written through the cursor after that, while the seven
// buffers ahead of it have still to play.
TEST_F(BufferSetTest, OpenQueuesEightSilentBuffersAndNextBufferRequeuesTheCurrentOne) {
    auto device = std::make_shared<ScriptedDevice>("Scripted playback ring", 0, 2);
    device->gate();
    Registered registered(device);
    devices.soundOutDevices[0] = deviceNumberNamed("Scripted playback ring");
    keepStoredDevices(devices);

    AutoResetEvent event;
    PlayerM16 player(2048, 48000);
    ASSERT_TRUE(player.Open(event, false, devices));
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(queued(player.header(i))) << i;
        const char* data = player.header(i).data;
        // The count of zero bytes equals the buffer's size only if every byte is zero, which is
        // silence for signed 16-bit samples.
        EXPECT_EQ(std::count(data, data + player.bufferBytes(), 0), player.bufferBytes()) << i;
    }
    device->allow(1);
    ASSERT_TRUE(event.wait(2000));
    ASSERT_TRUE(player.IsBufferDone());
    BufferCursor cursor(player);
    player.NextBuffer();
    // The write goes to buffer 0, although buffer 1 is current by now. PutSample keeps the low
    // half of the value, so 0x12345 is stored as 0x2345.
    cursor.PutSample(0, 0x12345);  // low 16 bits
    EXPECT_EQ(player.currentIndex(), 1);
    EXPECT_TRUE(queued(player.header(0)));
    int16_t stored;
    std::memcpy(&stored, player.header(0).data, 2);
    EXPECT_EQ(stored, 0x2345);
    device->openGate();
    player.Close();
    EXPECT_EQ(player.openStatus(), Player::kClosed);
    EXPECT_EQ(device->played()[0], 0);  // the first block played the silence of Open
}

// With a depth of 2 the index runs 0, 1, 0, 1 and buffers 2 to 7 stay out of the queue through
// each turn. The depth has to be set before Open.
TEST_F(BufferSetTest, AShallowPlayerQueuesOnlyItsDepthAndTurnsOverThoseBuffers) {
    auto device = std::make_shared<ScriptedDevice>("Scripted shallow ring", 0, 2);
    device->gate();
    Registered registered(device);
    devices.soundOutDevices[0] = deviceNumberNamed("Scripted shallow ring");
    keepStoredDevices(devices);

    AutoResetEvent event;
    PlayerM16 player(2048, 48000);
    // Blocks here are 2048 frames; the depth of 2 limits the set's own queue, while the
    // StreamBuffering values are the separate request for the stream.
    player.setBuffering(2, StreamBuffering{512, 1024});
    ASSERT_TRUE(player.Open(event, false, devices));
    EXPECT_EQ(player.queuedBuffers(), 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(queued(player.header(i)), i < 2) << i;
    // Buffers 0, 1, 0, 1: each one is refilled and re-queued behind the other.
    for (int expected : {1, 0, 1, 0}) {
        device->allow(1);
        ASSERT_TRUE(event.wait(2000));
        ASSERT_TRUE(player.IsBufferDone());
        player.NextBuffer();
        EXPECT_EQ(player.currentIndex(), expected);
        for (int i = 2; i < 8; ++i)
            EXPECT_FALSE(queued(player.header(i))) << i;
    }
    device->openGate();
    player.Close();
    // A depth outside 1..8 is held to it, from the next open on.
    player.setBuffering(0, {});
    // The same player is opened again after Close. The depth of 0 asked for above is raised to 1,
    // so exactly one buffer is queued.
    ASSERT_TRUE(player.Open(event, false, devices));
    EXPECT_EQ(player.queuedBuffers(), 1);
    player.Close();
}

// A remembered count of -1 can match no real list, so the automatic choice runs. Device B is
// stored beforehand to show that the choice replaces it, and the new count is remembered so that
// the next start keeps the result.
TEST_F(BufferSetTest, AutomaticChoiceTakesTheLowestOfTwoAcceptingDevicesAndRemembersTheCount) {
    auto a = std::make_shared<ScriptedDevice>("Scripted input A", 2, 0);
    auto b = std::make_shared<ScriptedDevice>("Scripted input B", 2, 0);
    Registered ra(a), rb(b);
    int lowest = -1;
    // Runs from the highest number down, so the last assignment leaves the lowest accepting
    // device. That may be one of the machine's own, listed before A, which is why the check below
    // allows a lower number than A's.
    for (int i = soundDeviceCount() - 1; i >= 0; --i)
        if (querySoundFormat(i, SoundDirection::Input, stereo16(48000)) == kSoundOk)
            lowest = i;
    ASSERT_LE(lowest, deviceNumberNamed("Scripted input A"));
    devices.waveInDeviceCount = -1;
    devices.soundInDevice = deviceNumberNamed("Scripted input B");

    AutoResetEvent event;
    RecorderM16 recorder(2048, 48000);
    ASSERT_TRUE(recorder.Start(event, devices));
    EXPECT_EQ(devices.soundInDevice, lowest);
    EXPECT_EQ(devices.waveInDeviceCount, soundDeviceCount());
    recorder.Stop();
}

// With a single accepting device the choice is made but the count stays at -1, so the automatic
// choice runs again at the next start.
TEST_F(BufferSetTest, AutomaticChoiceTakesTheOnlyAcceptingDeviceWithoutRememberingTheCount) {
    auto only = std::make_shared<ScriptedDevice>("Scripted only input", 2, 0);
    Registered registered(only);
    int accepting = 0;
    for (int i = 0; i < soundDeviceCount(); ++i)
        accepting += querySoundFormat(i, SoundDirection::Input, stereo16(48000)) == kSoundOk;
    // The case can only be set up where no other capture device accepts the format; elsewhere the
    // test skips.
    if (accepting != 1)
        GTEST_SKIP() << "this machine has capture devices of its own";
    devices.waveInDeviceCount = -1;
    devices.soundInDevice = 0;

    AutoResetEvent event;
    RecorderM16 recorder(2048, 48000);
    ASSERT_TRUE(recorder.Start(event, devices));
    EXPECT_EQ(devices.soundInDevice, deviceNumberNamed("Scripted only input"));
    EXPECT_EQ(devices.waveInDeviceCount, -1);
}

// Each failure of a start or open asks for its own box, or none for the link device (the
// buffer sets cannot show one themselves: their library links no GUI).
TEST_F(BufferSetTest, FailuresShowTheirTextsAndCaptions) {
    // The device takes 22050 and 48000 Hz only. With both directions held open at 22050, a set at
    // 22050 meets a busy device, and one at 11025 meets a format that is refused.
    auto device = std::make_shared<ScriptedDevice>("Scripted busy duplex", 2, 2, std::vector<int>{22050, 48000});
    Registered registered(device);
    int n = deviceNumberNamed("Scripted busy duplex");
    devices.soundInDevice = n;
    devices.soundOutDevices[0] = n;
    devices.soundOutDevices[2] = n;
    keepStoredDevices(devices);
    AutoResetEvent event;
    std::unique_ptr<WaveStream> holdIn, holdOut;  // someone else has the device
    // These two streams must stay open through all the cases, since they are what makes the device
    // busy.
    ASSERT_EQ(WaveStream::open(holdIn, n, SoundDirection::Input, stereo16(22050), event), kSoundOk);
    ASSERT_EQ(WaveStream::open(holdOut, n, SoundDirection::Output, stereo16(22050), event), kSoundOk);

    struct Case {
        const char* what;
        int rate;
        bool input;
        bool linkDevice;
        const char* text;     // nullptr: no box
        const char* caption;
    };
    // Link device cases use output slot 2 and expect no box, yet their outcome must still be a
    // failure.
    const Case cases[] = {
        {"busy input", 22050, true, false,
         "There is no Audio Card input channel avaiable.\nAnother application may be running that uses audio or "
         "Audio Card in not 16bit/ 22050 KHz type",
         "Sound input device error"},
        {"input format", 11025, true, false, "Format not supported", "Recorder"},
        {"busy output", 22050, false, false,
         "There is no Audio Card output channel avaiable.\n Another application uses audio or the Audio card is of "
         "simplex type.\n NO AUDIO OUTPUT",
         "Sound output"},
        {"output format", 11025, false, false, "Format not supported", "Player"},
        {"busy link device", 22050, false, true, nullptr, nullptr},
        {"link device format", 11025, false, true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The settings and the set get the same rate in each case, so the two cannot disagree
        // about the format asked for.
        settings.sampleRate = c.rate;
        Outcome outcome;
        if (c.input) {
            RecorderM16 recorder(2048, c.rate);
            outcome = recorder.Start(event, devices);
            EXPECT_NE(recorder.openStatus(), 0);
        } else {
            PlayerM16 player(2048, c.rate);
            outcome = player.Open(event, c.linkDevice, devices);
        }
        EXPECT_FALSE(outcome.ok());
        // Only the busy output also leaves a status text; the other cases expect an empty one. The
        // comparison goes through std::string so that it compares characters and not pointers.
        EXPECT_EQ(outcome.status(), std::string(c.what) == "busy output" ? "No audio output channel avaiable." : "");
        if (c.text == nullptr) {
            EXPECT_TRUE(outcome.notices().empty());
        } else {
            // An ASSERT, because the checks after it index the first notice.
            ASSERT_EQ(outcome.notices().size(), 1u);
            EXPECT_EQ(outcome.notices()[0].text, c.text);
            EXPECT_EQ(outcome.notices()[0].caption, c.caption);
            EXPECT_FALSE(outcome.notices()[0].ownerless);  // owned by the main window
        }
    }
}

// Opening for output unmutes the speakers and wave lines and silences the synthesizer and CD
// lines; Close restores what Open found. The test holds its own mixer handle, so it can still read
// the lines once the player's is gone.
TEST_F(BufferSetTest, OpenSetsTheFourMixerLinesAndCloseWritesTheFoundValuesBack) {
    auto device = std::make_shared<ScriptedDevice>("Scripted mixer output", 0, 2);
    Registered registered(device);
    int n = deviceNumberNamed("Scripted mixer output");
    devices.soundOutDevices[0] = n;
    devices.soundOutDevices[2] = n;
    settings.volume = 0.5;
    keepStoredDevices(devices);
    const MixerLine lines[4] = {MixerLine::Speakers, MixerLine::WaveOut, MixerLine::Synthesizer, MixerLine::CdAudio};
    // Each pair is a volume and a mute flag. They differ from what Open sets, so a line that was
    // not written or not restored shows up.
    const uint32_t before[4][2] = {{1000, 1}, {2000, 1}, {3000, 0}, {4000, 0}};
    auto mixer = openMixer(mixerIdOf(n));
    ASSERT_TRUE(mixer);
    auto readLines = [&] {
        std::vector<uint32_t> values;
        for (MixerLine line : lines) {
            MixerControl volume, mute;
            uint32_t v = 0, m = 0;
            EXPECT_TRUE(mixer->findVolume(line, volume) && mixer->getValue(volume, v));
            EXPECT_TRUE(mixer->findMute(line, mute) && mixer->getValue(mute, m));
            values.push_back(v);
            values.push_back(m);
        }
        return values;
    };
    for (int k = 0; k < 4; ++k) {
        MixerControl volume, mute;
        mixer->findVolume(lines[k], volume);
        mixer->findMute(lines[k], mute);
        mixer->setValue(volume, before[k][0]);
        mixer->setValue(mute, before[k][1]);
    }
    // Read back from the mixer and not copied from the table, so the comparison after Close is
    // between two readings of the same controls.
    const std::vector<uint32_t> saved = readLines();

    struct Case {
        bool linkDevice;
        uint32_t speakers;
    };
    // A volume of 0.5 gives 0.5 * 65535 = 32767.5, cut to 32767. The link device gets the full
    // 65535 in spite of that volume.
    for (Case c : {Case{false, 32767}, Case{true, 65535}}) {
        SCOPED_TRACE(c.linkDevice ? "link device" : "audio output");
        AutoResetEvent event;
        PlayerM16 player(2048, 48000);
        ASSERT_TRUE(player.Open(event, c.linkDevice, devices));
        ASSERT_NE(player.mixer(), nullptr);
        // The order is that of `lines`, volume then mute: speakers, wave at full and unmuted, then
        // synthesizer and CD at 0 and muted.
        EXPECT_EQ(readLines(), (std::vector<uint32_t>{c.speakers, 0, 65535, 0, 0, 1, 0, 1}));
        player.Close();
        EXPECT_EQ(player.mixer(), nullptr);
        EXPECT_EQ(readLines(), saved);
    }
}

// A damaged settings file's volume is held to 0..1 before it sets the speakers line.
TEST_F(BufferSetTest, AVolumeOutsideZeroToOneSetsTheNearestEndOfTheSpeakersLine) {
    auto device = std::make_shared<ScriptedDevice>("Scripted volume output", 0, 2);
    Registered registered(device);
    int n = deviceNumberNamed("Scripted volume output");
    devices.soundOutDevices[0] = n;
    keepStoredDevices(devices);
    struct Case {
        double volume;
        uint32_t speakers;
    };
    // Values below 0 and not-a-number give 0, and 7.0 gives the maximum. Inside the range the
    // fraction is dropped: 0.25 * 65535 = 16383.75 becomes 16383.
    for (Case c : {Case{-0.5, 0}, Case{-1e300, 0}, Case{7.0, 65535}, Case{std::nan(""), 0}, Case{0.25, 16383}}) {
        SCOPED_TRACE(c.volume);
        AutoResetEvent event;
        PlayerM16 player(2048, 48000);
        player.setOutput(0, c.volume);
        ASSERT_TRUE(player.Open(event, false, devices));
        ASSERT_NE(player.mixer(), nullptr);
        MixerControl volume;
        // Starts at 1, which no case expects, so a read that leaves it alone cannot pass for a
        // speakers line at 0.
        uint32_t value = 1;
        ASSERT_TRUE(player.mixer()->findVolume(MixerLine::Speakers, volume));
        // Read before Close, because the player gives up its mixer there.
        ASSERT_TRUE(player.mixer()->getValue(volume, value));
        EXPECT_EQ(value, c.speakers);
        player.Close();
    }
}

// The two outputs are selections 0 and 1. A selection of 7 ends at slot 1, and slot 0 holds a
// different device so that the two can be told apart.
TEST_F(BufferSetTest, AnOutputSelectionOutsideTheTwoOutputsOpensOut2) {
    auto device = std::make_shared<ScriptedDevice>("Scripted OUT 2", 0, 2);
    Registered registered(device);
    devices.soundOutDevices[0] = deviceNumberNamed("Virtual output");
    devices.soundOutDevices[1] = deviceNumberNamed("Scripted OUT 2");
    keepStoredDevices(devices);
    AutoResetEvent event;
    PlayerM16 player(2048, 48000);
    player.setOutput(7, 0.5);  // as a damaged settings file might hold
    ASSERT_TRUE(player.Open(event, false, devices));
    EXPECT_EQ(player.stream()->device(), deviceNumberNamed("Scripted OUT 2"));
}

// A set that was never opened has no done buffer, so NextBuffer breaks its precondition. The
// threadsafe style runs each statement in a fresh child process, whose exit code and error output
// are then matched; the parentheses are escaped because the text is a regular expression.
TEST(BufferSetAssertion, NextBufferWithoutADoneBufferReportsTheAssertionAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RecorderM16 recorder(2048, 48000);
            recorder.NextBuffer();
        },
        ::testing::ExitedWithCode(255), "\"IsBufferDone \\(\\)\" in file Recorder, line 126");
    EXPECT_EXIT(
        {
            PlayerM16 player(2048, 48000);
            player.NextBuffer();
        },
        ::testing::ExitedWithCode(255), "\"IsBufferDone \\(\\)\" in file Player, line 161");
}

} // namespace
} // namespace kv
