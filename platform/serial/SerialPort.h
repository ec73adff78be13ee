#pragma once
// Serial ports, opened only to drive their modem control lines (DTR, RTS).
//
// "COM n" is entry n (counted from 1) of serialDeviceList(), which lists the machine's
// serial devices in this order:
//   1. the built-in ports /dev/ttyS0, /dev/ttyS1, ... in number order, only those whose
//      UART the kernel found (the `type` of /sys/class/tty/ttySn is present and not 0);
//   2. USB serial adapters /dev/ttyUSB0, /dev/ttyUSB1, ... in number order;
//   3. USB modem-class adapters /dev/ttyACM0, /dev/ttyACM1, ... in number order.
// A device that is the active system console (/sys/class/tty/console/active) is never
// listed, so reconfiguring "a COM port" can never take over the console.
//
// Calls go through a backend: the machine's ports (termios) unless a test installs a
// fake with setSerialBackend.

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

using SerialHandle = int;
inline constexpr SerialHandle kNoSerialPort = -1;

enum class Parity : uint8_t { None, Odd, Even };
enum class StopBits : uint8_t { One, Two };

// Line settings of an open port.
struct SerialLineState {
    int32_t baudRate = 9600;
    uint8_t byteSize = 8;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool rtsCtsFlow = false;  // hardware output flow control
    bool xonXoff = false;     // software flow control, both directions
    bool dtrOn = false;
    bool rtsOn = false;

    bool operator==(const SerialLineState&) const = default;
};

// Input lines reported by modemStatus.
enum ModemLine : uint32_t { kModemCts = 0x10, kModemDsr = 0x20, kModemRing = 0x40, kModemDcd = 0x80 };

class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // Opens "COM n" for reading and writing, exclusively; kNoSerialPort when the port does
    // not exist, is in use or cannot be opened.
    virtual SerialHandle open(int comNumber) = 0;
    // Reads return at once with what has arrived; a write gives up after writeTimeoutMs.
    virtual bool setTimeouts(SerialHandle port, int32_t writeTimeoutMs) = 0;
    virtual bool getState(SerialHandle port, SerialLineState& state) = 0;
    // Asks for driver queues of these sizes in bytes.
    virtual bool setupQueues(SerialHandle port, int32_t inputBytes, int32_t outputBytes) = 0;
    virtual bool setState(SerialHandle port, const SerialLineState& state) = 0;
    virtual bool modemStatus(SerialHandle port, uint32_t& lines) = 0;
    virtual void close(SerialHandle port) = 0;
};

// The backend in use: the machine's ports unless a test installed another one.
SerialBackend& serialBackend();
// Installs `backend` (not owned); nullptr puts the machine's ports back.
void setSerialBackend(SerialBackend* backend);

// The machine's serial devices as paths, in "COM n" order (see above).
std::vector<std::string> serialDeviceList();
// The same, read from another device folder and tty class folder (for tests).
std::vector<std::string> serialDeviceList(const std::string& devDir, const std::string& sysTtyDir);

} // namespace kv
