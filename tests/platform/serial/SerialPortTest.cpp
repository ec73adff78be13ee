/*
 * Checks the serial layer without real hardware. A temporary folder tree stands in for the device
 * and sysfs folders when ports are listed, a fake backend shows that the global one can be swapped
 * and put back, and a pseudo-terminal serves as the port for opening, line settings and closing.
 * TempTree removes its files when it goes out of scope, so tests leave nothing behind.
 */
#include "platform/serial/FakeSerialBackend.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/TermiosSerialBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <termios.h>
#include <unistd.h>

namespace kv {
namespace {

namespace fs = std::filesystem;

class TempTree {
public:
    TempTree() {
        char pattern[] = "/tmp/kv_serial_XXXXXX";
        // mkdtemp() fills the final name into the local array, and root_ keeps a copy of it.
        root_ = mkdtemp(pattern);
    }
    ~TempTree() { fs::remove_all(root_); }
    // Parent folders are made on demand, and without a text the file is simply empty.
    void file(const std::string& relative, const std::string& text = "") {
        fs::create_directories(fs::path(root_ / relative).parent_path());
        std::ofstream(root_ / relative) << text;
    }
    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

private:
    fs::path root_;
};

TEST(SerialDeviceList, BuiltInPortsWithAUartThenUsbAdaptersThenModemsEachInNumberOrder) {
    TempTree t;
    // The names are given out of order, and plain text sorting would put ttyUSB10 before ttyUSB2.
    // The last four fit no known prefix with a number after it and must be left out.
    for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyS3", "ttyUSB1", "ttyUSB0", "ttyUSB10",
                             "ttyACM0", "ttyACM2", "ttyX1", "ttyS", "ttySx", "tty0"})
        t.file(std::string("dev/") + name);
    t.file("sys/console/active", "ttyS0 tty0\n");
    t.file("sys/ttyS0/type", "4\n");  // a real UART, but the system console
    t.file("sys/ttyS1/type", "4\n");
    t.file("sys/ttyS2/type", "0\n");  // placeholder without hardware
    t.file("sys/ttyS10/type", "4\n");
    // ttyS3 has no sysfs entry at all

    const std::string dev = t.path("dev");
    // Of the built-in ports only ttyS1 and ttyS10 remain: ttyS0 is the console, ttyS2 has type 0
    // and ttyS3 has no type file.
    const std::vector<std::string> expected{dev + "/ttyS1",   dev + "/ttyS10",  dev + "/ttyUSB0",
                                            dev + "/ttyUSB1", dev + "/ttyUSB10", dev + "/ttyACM0",
                                            dev + "/ttyACM2"};
    EXPECT_EQ(serialDeviceList(dev, t.path("sys")), expected);
    EXPECT_TRUE(serialDeviceList(t.path("none"), t.path("none")).empty());
}

TEST(SerialBackend, TestsCanInstallAFakeAndPutTheMachineBack) {
    SerialBackend& machine = serialBackend();
    FakeSerialBackend fake;
    setSerialBackend(&fake);
    EXPECT_EQ(&serialBackend(), &fake);
    // Passing null brings the default backend back; it must happen before the local fake is
    // destroyed, as the global setting points to it.
    setSerialBackend(nullptr);
    EXPECT_EQ(&serialBackend(), &machine);
    EXPECT_NE(dynamic_cast<TermiosSerialBackend*>(&machine), nullptr);
}

// A pseudo-terminal is a tty without modem lines: the open rules and the termios part can
// be checked on it, and the missing DTR/RTS must show as a failure, not as success.
TEST(TermiosSerialBackend, OpenRulesAndMissingModemLinesOnAPseudoTerminal) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname() returns a buffer that later calls may overwrite, so the name is copied into a
    // string.
    const std::string slave = ptsname(master);

    TermiosSerialBackend serial;
    const SerialHandle port = TermiosSerialBackend::openPath(slave);
    ASSERT_NE(port, kNoSerialPort);
    EXPECT_EQ(TermiosSerialBackend::openPath(slave), kNoSerialPort) << "no sharing";
    EXPECT_TRUE(serial.setTimeouts(port, 10000));
    EXPECT_TRUE(serial.setupQueues(port, 2048, 2048));
    // A queue size of 0 is refused.
    EXPECT_FALSE(serial.setupQueues(port, 0, 2048));

    SerialLineState state{19200, 8, Parity::None, StopBits::One, false, false, true, false};
    EXPECT_FALSE(serial.setState(port, state));  // termios accepted, DTR/RTS impossible
    termios t{};
    // setState() returned false, so the settings are read back from the tty to show that speed and
    // character size were applied all the same.
    ASSERT_EQ(tcgetattr(port, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    // With VMIN and VTIME both 0, a read returns at once with whatever has arrived, even if that
    // is nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    state.baudRate = 12345;  // not a rate the tty layer offers
    EXPECT_FALSE(serial.setState(port, state));

    serial.close(port);
    const SerialHandle again = TermiosSerialBackend::openPath(slave);
    EXPECT_NE(again, kNoSerialPort) << "closing releases the port";
    serial.close(again);
    // The master stays open until the end, because closing it hangs up the slave side under test.
    close(master);
}

TEST(TermiosSerialBackend, RefusesWhatIsNotAnExistingTerminal) {
    TempTree t;
    t.file("plain");
    EXPECT_EQ(TermiosSerialBackend::openPath(t.path("plain")), kNoSerialPort);
    // Checked before and after the attempt, so that a file found afterwards could only come from
    // openPath().
    EXPECT_FALSE(fs::exists(t.path("missing")));
    EXPECT_EQ(TermiosSerialBackend::openPath(t.path("missing")), kNoSerialPort);
    EXPECT_FALSE(fs::exists(t.path("missing"))) << "never creates a file";
    TermiosSerialBackend serial;
    EXPECT_EQ(serial.open(0), kNoSerialPort);  // COM ports count from 1
}

} // namespace
} // namespace kv
