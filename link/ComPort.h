#pragma once
// The external antenna switch on a serial port's modem control lines: antenna input 1 is
// DTR off with RTS on, input 2 is DTR on with RTS off, so the two lines always drive the
// switch with opposite levels. The port is opened for nothing else.

#include "platform/serial/SerialPort.h"

#include <cstdint>

namespace kv {

class ComPort {
public:
    enum Status : int32_t {
        kOpen = 0,         // open and configured
        kOpenFailed = 1,   // the port could not be opened
        kSetupFailed = 2,  // opened, but the queues or the line state were refused; closed again
    };

    // Opens "COM portNumber" (see platform/serial/SerialPort.h for the numbering) and puts
    // its lines in the state of antenna input 2. Check status() afterwards.
    ComPort(int32_t portNumber, int32_t baudRate, int32_t writeTimeoutMs, int32_t inputQueueBytes,
            int32_t outputQueueBytes);
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // (Re)opens; any port this object had open is closed first.
    void open(int32_t portNumber, int32_t baudRate, int32_t writeTimeoutMs, int32_t inputQueueBytes,
              int32_t outputQueueBytes);
    void close();

    void selectInput1();  // DTR off, RTS on
    void selectInput2();  // DTR on, RTS off

    int32_t status() const { return status_; }
    bool isOpen() const { return port_.handle != kNoSerialPort; }

private:
    struct PortRecord {
        SerialHandle handle = kNoSerialPort;
        int32_t writeTimeoutMs = 0;
    };

    PortRecord port_;
    int32_t status_ = kOpenFailed;
    SerialLineState input1_{};  // line state for antenna input 1
    SerialLineState input2_{};  // line state for antenna input 2
};

// The port of the antenna switch; null when none is configured or it could not be set up.
extern ComPort* comPort;

// At start: when `port` (the configured antenna switch port, as unsigned) is at most 8, opens that port with
// 19200 baud, a 10000 ms write time-out and 2048-byte queues, and keeps it in comPort
// only when it opened cleanly. Anything else means no port. Silent either way.
void openAntennaSwitchPort(int32_t port);

// At shutdown (and before the configuration dialog reopens a port): closes and deletes
// comPort, if any, and clears it. Harmless to call twice.
void releaseAntennaSwitchPort();

} // namespace kv
