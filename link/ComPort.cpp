/*
 * Builds two complete line states while the port is being opened, one per antenna input, so that
 * choosing an input later is a single setState with a stored state. The handle doubles as the open
 * flag: after close() or a failed open it is kNoSerialPort, and the select methods then do
 * nothing. The two free functions at the end own the global comPort.
 */
#include "link/ComPort.h"


#include <memory>

namespace kv {

ComPort* comPort = nullptr;

namespace {

// 8 data bits, no parity, one stop bit, no flow control, at `baudRate`; the modem lines
// as given. Everything else of the port's present state is dropped.
SerialLineState switchState(SerialLineState current, int32_t baudRate, bool dtrOn, bool rtsOn) {
    current.baudRate = baudRate;
    current.byteSize = 8;
    current.parity = Parity::None;
    current.stopBits = StopBits::One;
    current.rtsCtsFlow = false;
    current.xonXoff = false;
    current.dtrOn = dtrOn;
    current.rtsOn = rtsOn;
    return current;
}

} // namespace

ComPort::ComPort(int32_t portNumber, int32_t baudRate, int32_t writeTimeoutMs, int32_t inputQueueBytes,
                 int32_t outputQueueBytes) {
    open(portNumber, baudRate, writeTimeoutMs, inputQueueBytes, outputQueueBytes);
}

ComPort::~ComPort() { close(); }

void ComPort::open(int32_t portNumber, int32_t baudRate, int32_t writeTimeoutMs, int32_t inputQueueBytes,
                   int32_t outputQueueBytes) {
    // Has to run before port_ is reset below, which would overwrite a live handle and leave that
    // port open. During construction the handle is still kNoSerialPort, so nothing is closed.
    close();
    SerialBackend& serial = serialBackend();
    port_ = PortRecord{kNoSerialPort, writeTimeoutMs};
    status_ = kOpen;

    port_.handle = serial.open(portNumber);
    if (port_.handle == kNoSerialPort) {
        status_ = kOpenFailed;
        return;
    }
    serial.setTimeouts(port_.handle, writeTimeoutMs);

    SerialLineState current{};
    serial.getState(port_.handle, current);
    input1_ = switchState(current, baudRate, false, true);
    serial.getState(port_.handle, current);
    input2_ = switchState(current, baudRate, true, false);

    if (!serial.setupQueues(port_.handle, inputQueueBytes, outputQueueBytes) ||
        !serial.setState(port_.handle, input2_)) {
        serial.close(port_.handle);
        port_.handle = kNoSerialPort;
        status_ = kSetupFailed;
        return;
    }
    uint32_t lines = 0;
    serial.modemStatus(port_.handle, lines);  // read once; the switch reports nothing back
}

// Leaves status_ as it was, so after a close isOpen() tells the port's state, not status().
void ComPort::close() {
    if (port_.handle != kNoSerialPort) serialBackend().close(port_.handle);
    port_.handle = kNoSerialPort;
}

void ComPort::selectInput1() {
    if (isOpen()) serialBackend().setState(port_.handle, input1_);
}

void ComPort::selectInput2() {
    if (isOpen()) serialBackend().setState(port_.handle, input2_);
}

void openAntennaSwitchPort(int32_t port) {
    releaseAntennaSwitchPort();  // one port at a time
    // The cast makes negative numbers huge: -1 becomes 4294967295 and is turned away by the same
    // test as 101, while 0 to 8 pass.
    if (static_cast<uint32_t>(port) > 8) return;  // -1 none, 101 the receiver switches itself
    auto candidate = std::make_unique<ComPort>(port, 19200, 10000, 2048, 2048);
    // A candidate that failed is destroyed on return, and comPort stays null from the release
    // above.
    if (candidate->status() == ComPort::kOpen) comPort = candidate.release();
}

void releaseAntennaSwitchPort() {
    delete comPort;
    comPort = nullptr;
}

} // namespace kv
