#pragma once
// The system information dialog "System Information": a description of the machine for
// support (host name, processor, measured processor clock, memory, kernel, sound library,
// every input and output device), shown while it is assembled and saved to
// "KvSysInfo.txt" by "Save file". Modeless, without owner. GUI thread only, except the
// clock measurement, which runs on a thread of its own so that the window stays live.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/sound/SoundDevices.h"
#include "platform/system/SystemInfo.h"

namespace kv {

class Dialog;
struct DialogTemplate;

// The text never grows past this many bytes; what does not fit is dropped. Room for a
// few hundred devices: a machine with many ALSA devices keeps its whole list.
inline constexpr size_t kSystemInformationLimit = 64 * 1024;

// The text as it is assembled: pieces are appended up to the limit, and `onGrow` (when
// set) sees the whole text after every piece.
class SystemInformationText {
public:
    explicit SystemInformationText(size_t limit = kSystemInformationLimit) : limit_(limit) {}
    void append(std::string_view piece);
    const std::string& text() const { return text_; }
    std::function<void(const std::string&)> onGrow;

private:
    size_t limit_;
    std::string text_;
};

// Everything the text describes, gathered from the machine (describeThisMachine) or given
// by a test.
struct SystemDescription {
    std::string computerName;
    ProcessorId processor;
    uint64_t memoryBytes = 0;
    KernelId kernel;
    SoundLibraryRelease soundLibrary;
    int inputDeviceCount = 0;   // devices to look at for input: the device list's length
    int outputDeviceCount = 0;  // and for output
    // The capabilities of a device for a direction; false when they cannot be read.
    std::function<bool(int device, SoundDirection direction, SoundDeviceCaps& caps)> deviceCaps;
};
SystemDescription describeThisMachine();

// The processor clock in MHz, measured twice from the cycle counter: against the
// high-resolution counter over a 300 ms sleep, and against the millisecond timer over
// 500 ms of busy waiting.
struct ClockMeasurement {
    uint64_t againstCounterMhz = 0;
    uint64_t againstTimerMhz = 0;
};
ClockMeasurement measureProcessorClock();

// The lines before the clock ("Computer Name" .. "CPU \tFamily"), the clock line, and the
// lines after it (memory, kernel, sound library, devices), each line ending in "\r\n".
void appendMachineLines(SystemInformationText& text, const SystemDescription& d);
void appendClockLine(SystemInformationText& text, const ClockMeasurement& clock);
void appendMemoryAndDeviceLines(SystemInformationText& text, const SystemDescription& d);

// Writes `text` to "KvSysInfo.txt" in the current folder, replacing an existing file.
bool saveSystemInformation(const std::string& text);

// Opens the dialog (or brings the open one to the front) with this machine's description.
Dialog* openSystemInformation(const DialogTemplate& dialogTemplate);
// Opens it with a given description and clock measurement (tests).
Dialog* openSystemInformation(const DialogTemplate& dialogTemplate, SystemDescription description,
                              std::function<ClockMeasurement()> measure);
// The open dialog, or nullptr.
Dialog* systemInformationDialog();
// Closes the dialog if it is open (the program's shutdown).
void closeSystemInformation();

} // namespace kv
