/*
 * Answers serial calls from a table of pretend COM ports held in memory. A test adds ports,
 * opening one yields a handle, and every later call turns that handle back into its table entry
 * and fails unless the port is open. Settings, queue sizes and time-outs are merely recorded in
 * the entry, where the test can read them.
 */
#include "platform/serial/FakeSerialBackend.h"

namespace kv {

namespace {

// Handles of the fake are the COM number plus this, so they never look like a real
// descriptor that a test might mistake for one.
constexpr SerialHandle kHandleBase = 1000;

} // namespace

// An existing entry of that number is replaced whole, counters and open flag included. The
// reference stays valid while other ports are added, because std::map does not move its elements.
FakeSerialBackend::Port& FakeSerialBackend::addPort(int comNumber, const Port& port) {
    return ports_[comNumber] = port;
}

FakeSerialBackend::Port& FakeSerialBackend::addPort(int comNumber) { return addPort(comNumber, Port{}); }

int FakeSerialBackend::openPorts() const {
    int n = 0;
    for (const auto& [number, port] : ports_) n += port.open ? 1 : 0;
    return n;
}

// Handle 1003 leads to COM 3. A closed port gives null just like an unknown one, so stale handles
// are refused.
FakeSerialBackend::Port* FakeSerialBackend::byHandle(SerialHandle handle) {
    const auto it = ports_.find(handle - kHandleBase);
    return (it != ports_.end() && it->second.open) ? &it->second : nullptr;
}

SerialHandle FakeSerialBackend::open(int comNumber) {
    openRequests_.push_back(comNumber);
    const auto it = ports_.find(comNumber);
    if (it == ports_.end() || it->second.open) return kNoSerialPort;  // absent or in use
    it->second.open = true;
    ++it->second.opens;
    return kHandleBase + comNumber;
}

bool FakeSerialBackend::setTimeouts(SerialHandle handle, int32_t writeTimeoutMs) {
    Port* p = byHandle(handle);
    if (!p) return false;
    p->writeTimeoutMs = writeTimeoutMs;
    return true;
}

bool FakeSerialBackend::getState(SerialHandle handle, SerialLineState& state) {
    Port* p = byHandle(handle);
    if (!p) return false;
    state = p->state;
    return true;
}

bool FakeSerialBackend::setupQueues(SerialHandle handle, int32_t inputBytes, int32_t outputBytes) {
    Port* p = byHandle(handle);
    if (!p || p->failQueues) return false;
    p->inputQueue = inputBytes;
    p->outputQueue = outputBytes;
    return true;
}

bool FakeSerialBackend::setState(SerialHandle handle, const SerialLineState& state) {
    Port* p = byHandle(handle);
    // A refused call leaves both the settings and the change count untouched.
    if (!p || p->failSetState) return false;
    p->state = state;
    ++p->stateChanges;
    return true;
}

bool FakeSerialBackend::modemStatus(SerialHandle handle, uint32_t& lines) {
    if (!byHandle(handle)) return false;
    lines = 0;
    return true;
}

void FakeSerialBackend::close(SerialHandle handle) {
    if (Port* p = byHandle(handle)) p->open = false;
}

} // namespace kv
