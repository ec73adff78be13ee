#pragma once
// An in-memory serial backend: ports that exist only in a table, whose line state can be
// read back and whose calls can be made to fail. For tests of everything that opens COM
// ports; install it with setSerialBackend.

#include "platform/serial/SerialPort.h"

#include <map>
#include <vector>

namespace kv {

class FakeSerialBackend final : public SerialBackend {
public:
    struct Port {
        bool failQueues = false;    // setupQueues refuses
        bool failSetState = false;  // setState refuses
        SerialLineState state{};    // what the port is set to now
        int32_t writeTimeoutMs = -1;
        int32_t inputQueue = 0, outputQueue = 0;
        bool open = false;
        int opens = 0;              // successful opens so far
        int stateChanges = 0;       // successful setState calls
    };

    // Makes "COM n" exist (with the given behaviour) and returns it for inspection.
    Port& addPort(int comNumber, const Port& port);
    Port& addPort(int comNumber);
    Port& port(int comNumber) { return ports_.at(comNumber); }
    int openPorts() const;
    // Every COM number open was asked for, in order, whether or not it existed.
    const std::vector<int>& openRequests() const { return openRequests_; }

    SerialHandle open(int comNumber) override;
    bool setTimeouts(SerialHandle port, int32_t writeTimeoutMs) override;
    bool getState(SerialHandle port, SerialLineState& state) override;
    bool setupQueues(SerialHandle port, int32_t inputBytes, int32_t outputBytes) override;
    bool setState(SerialHandle port, const SerialLineState& state) override;
    bool modemStatus(SerialHandle port, uint32_t& lines) override;
    void close(SerialHandle port) override;

private:
    Port* byHandle(SerialHandle handle);

    std::map<int, Port> ports_;  // by COM number
    std::vector<int> openRequests_;
};

} // namespace kv
