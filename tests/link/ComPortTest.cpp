/*
 * Runs the antenna switch's serial port against a fake serial backend, so that open requests, line
 * states and closes can be read back without hardware. The fixture installs the fake before each
 * test and takes it out afterwards. The tests work at two levels: on ComPort objects built
 * directly, and on the global comPort that openAntennaSwitchPort fills and
 * releaseAntennaSwitchPort clears.
 */
#include "link/ComPort.h"
#include "platform/serial/FakeSerialBackend.h"
#include "settings/SettingsRecord.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

class ComPortTest : public testing::Test {
protected:
    void SetUp() override {
        setDefaults(settings);
        setSerialBackend(&fake);
    }
    void TearDown() override {
        // The global port goes first, while the fake is still the backend it was opened on.
        releaseAntennaSwitchPort();
        setSerialBackend(nullptr);
        setDefaults(settings);
    }
    FakeSerialBackend fake;
};

TEST_F(ComPortTest, OpensInInput2AndSwitchesTheLinesInOppositeLevels) {
    auto& line = fake.addPort(3).state;
    line.baudRate = 9600;
    line.rtsCtsFlow = true;  // whatever the port had before is overridden
    line.xonXoff = true;
    line.parity = Parity::Even;

    ComPort port(3, 19200, 10000, 2048, 2048);
    ASSERT_EQ(port.status(), ComPort::kOpen);
    const auto& p = fake.port(3);
    EXPECT_TRUE(p.open);
    EXPECT_EQ(p.writeTimeoutMs, 10000);
    EXPECT_EQ(p.inputQueue, 2048);
    EXPECT_EQ(p.outputQueue, 2048);

    SerialLineState input2{19200, 8, Parity::None, StopBits::One, false, false, true, false};
    SerialLineState input1 = input2;
    // Input 1 differs from input 2 in these two lines alone, so comparing whole states also shows
    // that switching leaves baud rate and flow control as they were.
    input1.dtrOn = false;
    input1.rtsOn = true;
    EXPECT_EQ(p.state, input2);  // right after opening: as for antenna input 2
    port.selectInput1();
    EXPECT_EQ(p.state, input1);
    port.selectInput2();
    EXPECT_EQ(p.state, input2);

    port.close();
    EXPECT_FALSE(p.open);
    port.selectInput1();  // closed: nothing reaches the port
    EXPECT_EQ(p.state, input2);
}

TEST_F(ComPortTest, StatusOfPortsThatCannotBeUsed) {
    fake.addPort(1, {.failQueues = true});
    fake.addPort(2, {.failSetState = true});
    fake.addPort(4);

    EXPECT_EQ(ComPort(7, 19200, 10000, 2048, 2048).status(), ComPort::kOpenFailed);  // absent
    EXPECT_EQ(ComPort(1, 19200, 10000, 2048, 2048).status(), ComPort::kSetupFailed);
    EXPECT_EQ(ComPort(2, 19200, 10000, 2048, 2048).status(), ComPort::kSetupFailed);
    EXPECT_EQ(fake.openPorts(), 0);  // the refused ports were closed again

    // Being named, this port keeps port 4 taken until the test ends; the unnamed ones above are
    // gone after their own statement.
    ComPort holder(4, 19200, 10000, 2048, 2048);
    EXPECT_EQ(ComPort(4, 57600, 10000, 2048, 2048).status(), ComPort::kOpenFailed);  // in use
    EXPECT_EQ(holder.status(), ComPort::kOpen);
}

TEST_F(ComPortTest, StartOpensOnlyPortsZeroToEightAndKeepsOnlyAWorkingOne) {
    // Like a real machine there is no COM0: ports are counted from 1.
    for (int n = 1; n <= 9; ++n) fake.addPort(n);
    // 9 and 101 exist on the fake, so it is their number that rules them out, not a missing port.
    fake.addPort(101);
    struct Case { int32_t setting; bool tried; bool kept; };
    for (const Case c : {Case{-1, false, false}, Case{101, false, false}, Case{9, false, false},
                         Case{0, true, false}, Case{1, true, true}, Case{8, true, true}}) {
        // The request log runs on through the loop, so only its growth in this pass counts.
        const size_t before = fake.openRequests().size();
        openAntennaSwitchPort(c.setting);
        EXPECT_EQ(fake.openRequests().size() - before, c.tried ? 1u : 0u) << c.setting;
        if (c.tried) {
            EXPECT_EQ(fake.openRequests().back(), c.setting);
        }
        EXPECT_EQ(comPort != nullptr, c.kept) << c.setting;
        if (c.kept) {
            EXPECT_EQ(fake.port(c.setting).state.baudRate, 19200);
        }
        releaseAntennaSwitchPort();
        EXPECT_EQ(comPort, nullptr);
        EXPECT_EQ(fake.openPorts(), 0);
    }

    // Port 6 is in range but fails in its setup, so no global port may be left behind.
    fake.port(6).failQueues = true;
    openAntennaSwitchPort(6);
    EXPECT_EQ(comPort, nullptr);
    EXPECT_EQ(fake.openPorts(), 0);
    releaseAntennaSwitchPort();  // twice is harmless
}

} // namespace
} // namespace kv
