#include "platform/sound/BufferQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace kv {
namespace {

// One prepared playback buffer of `frames` stereo 16-bit frames, every value `value`.
struct Buffer {
    Buffer(int frames, int16_t value) : data(static_cast<size_t>(frames) * 2, value) {
        header.data = reinterpret_cast<char*>(data.data());
        header.length = static_cast<uint32_t>(frames * 4);
        header.flags = kHeaderPrepared;
    }
    std::vector<int16_t> data;
    WaveHeader header;
};

// A restart hands back the queued buffers unplayed and holds the next one back until it is
// heard the lead plus the device's usual latency after the restart, by the time the device
// itself reports for its next call: a device that is further behind than usual gets less
// silence, one that is beyond the lead gets none.
TEST(BufferQueue, ARestartPlaysTheNextBufferALeadLaterByTheDevicesOwnTime) {
    struct Case {
        double reported;     // seconds until the call's first frame is heard; negative: unknown
        int64_t silence;     // frames of lead-in the call finds, at 48000 Hz
    };
    for (const Case c : {Case{0.02, 4800}, Case{0.06, 2880}, Case{-1, 4800}, Case{0.5, 0}}) {
        AutoResetEvent done;
        BufferQueue queue(4, done);
        Buffer a(2048, 1), b(2048, 1), next(2048, 7);
        ASSERT_EQ(queue.add(a.header), kSoundOk);
        ASSERT_EQ(queue.add(b.header), kSoundOk);
        std::vector<int16_t> out(2 * 512, -1);
        queue.play(reinterpret_cast<char*>(out.data()), 512, 0.02);

        queue.restartAfter(std::chrono::milliseconds(100), 0.02, 48000);
        EXPECT_TRUE(a.header.isDone() && b.header.isDone());
        ASSERT_EQ(queue.add(next.header), kSoundOk);
        queue.play(reinterpret_cast<char*>(out.data()), 512, c.reported);

        // The call took 512 frames, of the silence or of the buffer; ten milliseconds of
        // slack for the time the test itself takes.
        const int64_t silence = queue.framesAhead() + 512 - 2048;
        EXPECT_LE(silence, c.silence) << c.reported;
        EXPECT_GE(silence, std::max<int64_t>(c.silence - 480, 0)) << c.reported;
        EXPECT_EQ(out[0], c.silence > 0 ? 0 : 7) << c.reported;
        EXPECT_EQ(out[2 * 511], c.silence >= 512 ? 0 : 7) << c.reported;
        EXPECT_EQ(queue.lostFrames(), 0) << c.reported;
    }
}

} // namespace
} // namespace kv
