/*
 * Checks the device list, the wave streams and the mixer through their public calls, with no need
 * for sound hardware. The list and mixer tests use the built-in "Virtual output"; the others
 * register a ScriptedDevice for one test and look its number up by name. Locals are destroyed in
 * reverse order, so streams go before the event they signal and before the device is unregistered.
 * Buffer completion is tested with a gated device, which delivers one block at a known moment.
 */
#include "platform/sound/Mixer.h"
#include "platform/sound/SoundDevices.h"
#include "platform/sound/WaveStream.h"
#include "tests/platform/sound/ScriptedDevice.h"

#include <gtest/gtest.h>

#include <portaudio.h>

#include <cstring>

namespace kv {
namespace {

using test::deviceNumberNamed;
using test::Registered;
using test::ScriptedDevice;

// Only the rate is set here. Channels and sample width stay at the defaults of WaveFormat, and the
// stream test counts on 4 bytes a frame.
WaveFormat stereo16(int rate) {
    WaveFormat f;
    f.sampleRate = rate;
    return f;
}

TEST(SoundDevices, TheVirtualOutputIsListedAndRefusesCapture) {
    int out = deviceNumberNamed("Virtual output");
    ASSERT_GE(out, 0);
    SoundDeviceCaps in, play;
    // Asking for the missing direction is no error: the call succeeds and reports 0 channels. The
    // refusal comes from querySoundFormat.
    ASSERT_EQ(soundDeviceCaps(out, SoundDirection::Input, in), kSoundOk);
    ASSERT_EQ(soundDeviceCaps(out, SoundDirection::Output, play), kSoundOk);
    EXPECT_EQ(in.channels, 0);
    EXPECT_EQ(play.channels, 2);
    EXPECT_EQ(querySoundFormat(out, SoundDirection::Input, stereo16(48000)), kSoundBadFormat);
    EXPECT_EQ(querySoundFormat(out, SoundDirection::Output, stereo16(48000)), kSoundOk);
    // Numbers start at 0, so the count itself is the first number past the end.
    EXPECT_EQ(querySoundFormat(soundDeviceCount(), SoundDirection::Output, stereo16(48000)), kSoundBadDevice);
}

TEST(SoundDevices, AVirtualDeviceHasOneNumberForBothDirectionsAfterTheMachinesOwn) {
    // With 48000 as its only rate, the 44100 query below fails because of the rate, not the
    // channels.
    auto device = std::make_shared<ScriptedDevice>("Scripted duplex", 2, 2, std::vector<int>{48000});
    Registered registered(device);
    refreshSoundDevices();  // the list may be read again at any time; numbers stay
    int n = deviceNumberNamed("Scripted duplex");
    ASSERT_GE(n, 0);
    EXPECT_GT(n, deviceNumberNamed("Virtual output"));
    EXPECT_EQ(querySoundFormat(n, SoundDirection::Input, stereo16(48000)), kSoundOk);
    EXPECT_EQ(querySoundFormat(n, SoundDirection::Output, stereo16(48000)), kSoundOk);
    EXPECT_EQ(querySoundFormat(n, SoundDirection::Input, stereo16(44100)), kSoundBadFormat);
}

TEST(SoundDevices, ADeviceHiddenWhileARealOneOfThatNameIsPresentShowsWithoutOne) {
    auto device = std::make_shared<ScriptedDevice>("Scripted USB receiver", 2, 2);
    device->hideWhileRealDeviceNamed("USB");
    Registered registered(device);
    bool realUsb = false;
    for (int i = 0, n = soundDeviceCount(); i < n; ++i) {
        SoundDeviceCaps caps;
        soundDeviceCaps(i, SoundDirection::Output, caps);
        // The scripted device's own name contains "USB" too, so it must not count as a real one.
        realUsb = realUsb || (caps.name.find("USB") != std::string::npos && caps.name != "Scripted USB receiver");
    }
    // The expected result depends on the machine: with no other USB name in the list the device
    // must be found, otherwise it must be absent.
    EXPECT_EQ(deviceNumberNamed("Scripted USB receiver") >= 0, !realUsb);
}

TEST(SoundDevices, ResultTexts) {
    EXPECT_NE(soundErrorText(kSoundOk).find("open"), std::string::npos);
    EXPECT_NE(soundErrorText(kSoundBusy).find("busy"), std::string::npos);
    // A PortAudio code gets PortAudio's own text, unchanged.
    EXPECT_EQ(soundErrorText(paInvalidSampleRate), Pa_GetErrorText(paInvalidSampleRate));
}

TEST(WaveStream, ASecondOpenOfAVirtualDirectionIsBusyAndTheOtherDirectionIsNot) {
    auto device = std::make_shared<ScriptedDevice>("Scripted busy", 2, 2);
    Registered registered(device);
    int n = deviceNumberNamed("Scripted busy");
    AutoResetEvent event;
    std::unique_ptr<WaveStream> first, second, playback;
    ASSERT_EQ(WaveStream::open(first, n, SoundDirection::Input, stereo16(48000), event), kSoundOk);
    EXPECT_EQ(WaveStream::open(second, n, SoundDirection::Input, stereo16(48000), event), kSoundBusy);
    EXPECT_FALSE(second);
    EXPECT_EQ(WaveStream::open(playback, n, SoundDirection::Output, stereo16(48000), event), kSoundOk);
    // Destroying the stream frees its direction, so the open that was just refused now succeeds.
    first.reset();
    EXPECT_EQ(WaveStream::open(second, n, SoundDirection::Input, stereo16(48000), event), kSoundOk);
}

TEST(WaveStream, BuffersCompleteInQueueOrderAndResetHandsBackTheRest) {
    auto device = std::make_shared<ScriptedDevice>("Scripted queue", 2, 0);
    // Gated before the stream opens, so that no block can arrive until all three buffers are
    // queued.
    device->gate();
    Registered registered(device);
    int n = deviceNumberNamed("Scripted queue");
    AutoResetEvent event;
    std::unique_ptr<WaveStream> stream;
    ASSERT_EQ(WaveStream::open(stream, n, SoundDirection::Input, stereo16(48000), event), kSoundOk);

    // Two buffers of 1024 frames: one 2048-frame block of the device fills both.
    std::vector<char> data(3 * 4096);
    WaveHeader headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i].data = data.data() + i * 4096;
        headers[i].length = 4096;
        EXPECT_EQ(stream->queue(headers[i]), kSoundUnprepared);
        stream->prepare(headers[i]);
        ASSERT_EQ(stream->queue(headers[i]), kSoundOk);
    }
    ASSERT_EQ(stream->start(), kSoundOk);
    device->allow(1);
    ASSERT_TRUE(event.wait(2000));
    // The first wake may come when only the first buffer is done, and an auto-reset event does not
    // count its signals, so the header itself is checked again.
    while (!headers[1].isDone())
        ASSERT_TRUE(event.wait(2000));
    EXPECT_TRUE(headers[0].isDone());
    EXPECT_FALSE(headers[2].isDone());
    EXPECT_EQ(stream->unprepare(headers[2]), kSoundStillPlaying);
    // Frame counter content, in order across the two buffers.
    int16_t first, last;
    // Byte 4 is the left sample of frame 1, so 1. Byte 4094 of the second buffer is the right
    // sample of its frame 1023, device frame 1024 + 1023 = 2047, so -2047.
    std::memcpy(&first, headers[0].data + 4, 2);
    std::memcpy(&last, headers[1].data + 4094, 2);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, -2047);

    device->openGate();
    ASSERT_EQ(stream->reset(), kSoundOk);
    // Once the gate is open the device may fill this buffer before the reset reaches it; it is
    // done either way.
    EXPECT_TRUE(headers[2].isDone());
    EXPECT_EQ(stream->close(), kSoundOk);
}

TEST(Mixer, AVirtualDeviceKeepsItsMixerValuesBetweenOpens) {
    int out = deviceNumberNamed("Virtual output");
    ASSERT_GE(mixerIdOf(out), 0);
    // Found on the first mixer and used again on the second, so a control must stay valid after
    // its mixer is closed.
    MixerControl volume, mute;
    {
        auto mixer = openMixer(mixerIdOf(out));
        ASSERT_TRUE(mixer);
        ASSERT_TRUE(mixer->findVolume(MixerLine::CdAudio, volume));
        ASSERT_TRUE(mixer->findMute(MixerLine::CdAudio, mute));
        EXPECT_EQ(volume.maximum, 65535u);
        EXPECT_TRUE(mixer->setValue(volume, 70000));  // clamped
        EXPECT_TRUE(mixer->setValue(mute, 1));
    }
    auto again = openMixer(mixerIdOf(out));
    uint32_t v = 0, m = 0;
    ASSERT_TRUE(again->getValue(volume, v));
    ASSERT_TRUE(again->getValue(mute, m));
    EXPECT_EQ(v, 65535u);
    EXPECT_EQ(m, 1u);
    // The values outlive the mixer object, so the mute is cleared for whatever runs later in this
    // process.
    again->setValue(mute, 0);
}

} // namespace
} // namespace kv
