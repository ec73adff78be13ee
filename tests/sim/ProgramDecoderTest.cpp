// The simulated receiver's replies read by the receive chain's own in-band data receiver,
// after the program's input correction, at every rate.

#include <gtest/gtest.h>

#include "LineSignals.h"
#include "dsp/receive/InbandDataReceiver.h"
#include "sim/ReceiverState.h"
#include "sim/SimulatedQ210.h"
#include "sim/WireFormat.h"

namespace kv {
namespace {

TEST(ReceiverRepliesInProgram, IdentityReplyDecodesAtEveryRateAndCorrection) {
    std::vector<uint8_t> expected = {0x03, 'A'};
    const std::vector<uint8_t> id = sim::identityBlock();
    expected.insert(expected.end(), id.begin(), id.end());
    constexpr int kBlock = sim::test::kBlock;

    for (int fs : sim::test::kRates) {
        for (int delay : {0, 1}) {
            SCOPED_TRACE(testing::Message() << fs << " Hz, sample delay " << delay);
            sim::SimulatedQ210 q210(fs);
            const std::vector<int16_t> line = sim::test::controlLine(sim::buildFrame({0x2C, 0x41}), fs);
            for (size_t at = 0; at < line.size(); at += 2 * kBlock) q210.play(line.data() + at, kBlock);

            InbandDataReceiver receiver;
            receiver.setSampleRate(fs);
            std::vector<uint8_t> bytes;
            std::vector<int16_t> block(2 * kBlock);
            double previousLeft = 0;
            for (int b = 0; b < 12; ++b) {
                q210.capture(block.data(), kBlock);
                for (int n = 0; n < kBlock; ++n) {
                    // I as the input correction makes it, with the receiver's gain setting.
                    const double left = block[2 * n];
                    const double i = sim::kIqGainCorrection * (delay ? previousLeft : left);
                    previousLeft = left;
                    receiver.feed(i, [&bytes](uint8_t byte) { bytes.push_back(byte); });
                }
            }
            EXPECT_EQ(sim::test::firstFramePayload(bytes), expected);
        }
    }
}

} // namespace
} // namespace kv
