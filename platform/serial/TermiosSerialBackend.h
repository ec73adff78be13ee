#pragma once
// The machine's serial ports on termios and the modem-control ioctls.

#include "platform/serial/SerialPort.h"

namespace kv {

class TermiosSerialBackend final : public SerialBackend {
public:
    SerialHandle open(int comNumber) override;
    bool setTimeouts(SerialHandle port, int32_t writeTimeoutMs) override;
    bool getState(SerialHandle port, SerialLineState& state) override;
    bool setupQueues(SerialHandle port, int32_t inputBytes, int32_t outputBytes) override;
    bool setState(SerialHandle port, const SerialLineState& state) override;
    bool modemStatus(SerialHandle port, uint32_t& lines) override;
    void close(SerialHandle port) override;

    // Opens a tty device by path with the same rules as open (exclusive, no controlling
    // terminal, existing devices only).
    static SerialHandle openPath(const std::string& path);
};

} // namespace kv
