#include "dialogs/SystemInformation.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dialog/Dialog.h"
#include "resources/dialogs/SysDialog.h"
#include "settings/FileHelpers.h"
#include "platform/core/RelaxedAccess.h"

namespace kv {

namespace {

constexpr const char* kSaveFile = "KvSysInfo.txt";
// Private messages: the clock thread is done; OK asks for a close, which comes after the
// click has ended, as the close box's does.
constexpr int kClockMeasuredMessage = 1;
constexpr int kCloseMessage = 2;

template <class... Args>
std::string format(const char* pattern, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, pattern, args...);
    return line;
}

// "Genuine Intel" for Intel processors; other vendors by their own identification; where
// the processor names no vendor, the machine architecture.
std::string processorLine(const ProcessorId& p) {
    if (p.vendor == "GenuineIntel") return "CPU \tGenuine Intel\r\n";
    if (!p.vendor.empty()) return "CPU \t" + p.vendor + "\r\n";
    return "CPU \tArchitecture\t" + p.machine + "\r\n";
}

std::string channelLine(int channels, SoundDirection direction) {
    if (channels == 1) return "  device\tWARNING\tmono \r\n";
    if (channels == 2) return "  mode\t\tstereo \r\n";
    return format(direction == SoundDirection::Input ? "  In.wChannels\t%x\r\n" : "  Out.wChannels\t%x\r\n",
                  static_cast<unsigned>(channels));
}

void appendDevices(SystemInformationText& text, const SystemDescription& d, SoundDirection direction) {
    const bool input = direction == SoundDirection::Input;
    const int count = input ? d.inputDeviceCount : d.outputDeviceCount;
    // The one device list holds both directions: a device without channels for this one
    // is not a device of this direction, and the count says how many are listed.
    std::vector<std::pair<int, SoundDeviceCaps>> listed;
    for (int i = 0; i < count; ++i) {
        SoundDeviceCaps caps;
        if (d.deviceCaps && d.deviceCaps(i, direction, caps) && caps.channels > 0) listed.emplace_back(i, caps);
    }
    text.append(format(input ? "Sound input device \t %d\r\n" : "Sound output device \t %d\r\n",
                       static_cast<int>(listed.size())));
    for (const auto& [i, caps] : listed) {
        text.append(format("device %d \t\t", i) + caps.name + "\r\n");
        // The machine's sound devices name no manufacturer.
        text.append("  Manufacturer \tUnknown\r\n");
        text.append(format("  driver version\t%d\r\n", static_cast<int>(caps.driverVersion)));
        text.append(channelLine(caps.channels, direction));
    }
}

class SystemInformationDialog final : public Dialog {
public:
    SystemInformationDialog(SystemDescription description, std::function<ClockMeasurement()> measure)
        : description_(std::move(description)), measure_(std::move(measure)) {}
    ~SystemInformationDialog() override { destroy(); }

protected:
    bool onInitDialog() override {
        setIcons(kSysInfoIcon, kSysInfoIcon);
        text_ = std::make_unique<SystemInformationText>();
        text_->onGrow = [this](const std::string& all) { setText(kSysInfoText, all); };
        text_->append("");
        appendMachineLines(*text_, description_);
        // The clock takes most of a second: it is measured off the GUI thread, and the rest
        // of the text follows when it is known.
        clock_ = std::async(std::launch::async, [measure = measure_, dialog = handle()] {
            ClockMeasurement result = measure();
            postDialogMessage(dialog, kClockMeasuredMessage, 0);
            return result;
        });
        return true;
    }

    void onMessage(int message, intptr_t) override {
        if (message == kCloseMessage) {
            close();
        } else if (message == kClockMeasuredMessage && clock_.valid()) {
            appendClockLine(*text_, clock_.get());
            appendMemoryAndDeviceLines(*text_, description_);
        }
    }

    void onCommand(int id, int) override {
        if (id == kSysInfoSave) {
            saveSystemInformation(text(kSysInfoText));
            close();
        } else if (id == kSysInfoOk || id == kSysInfoClose) {
            postMessage(kCloseMessage, 0);
        }
    }

    void onDestroy() override {
        // The measurement ends within a second; it is waited for, never abandoned.
        if (clock_.valid()) clock_.wait();
        text_.reset();
    }

private:

    SystemDescription description_;
    std::function<ClockMeasurement()> measure_;
    std::unique_ptr<SystemInformationText> text_;
    std::future<ClockMeasurement> clock_;
};

std::unique_ptr<SystemInformationDialog> openDialog;

} // namespace

void SystemInformationText::append(std::string_view piece) {
    size_t room = limit_ > text_.size() ? limit_ - text_.size() : 0;
    if (piece.size() > room) {
        // Cut at a character boundary: never half of a multi-byte character.
        while (room > 0 && (static_cast<unsigned char>(piece[room]) & 0xC0) == 0x80) --room;
        piece = piece.substr(0, room);
    }
    text_.append(piece);
    if (onGrow) onGrow(text_);
}

SystemDescription describeThisMachine() {
    SystemDescription d;
    d.computerName = computerName();
    d.processor = processorId();
    d.memoryBytes = totalMemoryBytes();
    d.kernel = kernelId();
    d.soundLibrary = soundLibraryRelease();
    // The whole device list is looked at, not the count the automatic choice remembers.
    d.inputDeviceCount = soundDeviceCount();
    d.outputDeviceCount = soundDeviceCount();
    d.deviceCaps = [](int device, SoundDirection direction, SoundDeviceCaps& caps) {
        return soundDeviceCaps(device, direction, caps) == kSoundOk;
    };
    return d;
}

ClockMeasurement measureProcessorClock() {
    ClockMeasurement m;
    // Against the high-resolution counter, over a sleep of 300 ms.
    const uint64_t q0 = performanceCounter();
    const uint64_t k0 = cycleCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t k1 = cycleCount();
    const uint64_t q1 = performanceCounter();
    const uint64_t us = (q1 - q0) * 1000000 / kPerformanceCounterRate;
    m.againstCounterMhz = us ? (k1 - k0) / us : 0;
    // Against the millisecond timer: start on a fresh tick, then busy-wait 500 ms.
    const uint32_t t0 = millisecondTimer();
    uint32_t t1 = t0;
    while (t1 - t0 < 2) t1 = millisecondTimer();
    const uint64_t c0 = cycleCount();
    while (millisecondTimer() - t1 <= 500) {
    }
    const uint64_t c1 = cycleCount();
    m.againstTimerMhz = (c1 - c0) / 500000;
    return m;
}

void appendMachineLines(SystemInformationText& text, const SystemDescription& d) {
    text.append("Computer Name\t" + d.computerName + "\r\n");
    text.append("\r\n");
    text.append(processorLine(d.processor));
    text.append(format("CPU \tFamily %d Model&Step %4x\r\n", d.processor.family,
                       static_cast<unsigned>(d.processor.model << 8 | d.processor.stepping)));
}

void appendClockLine(SystemInformationText& text, const ClockMeasurement& clock) {
    text.append(format("Speed \tMeasure: \t %" PRIu64 " \u00F7 %" PRIu64 " MHz\r\n", clock.againstCounterMhz,
                       clock.againstTimerMhz));
}

void appendMemoryAndDeviceLines(SystemInformationText& text, const SystemDescription& d) {
    // Memory reported without the first 640 KiB still rounds up to the whole figure.
    text.append(format("Memory \t%" PRIu64 " MB\r\n", (d.memoryBytes + 655360) / 1048576));
    text.append("OS \t" + d.kernel.name + "\r\n");
    // The version (with its build date) on a line of its own: together they outgrow the window.
    text.append("\t" + d.kernel.release + "\r\n");
    text.append("\t" + d.kernel.version + "\r\n");
    text.append(d.soundLibrary.name + format(" \t%u.%.02u\r\n", d.soundLibrary.major, d.soundLibrary.minor));
    text.append("\r\n");
    appendDevices(text, d, SoundDirection::Input);
    text.append("\r\n");
    appendDevices(text, d, SoundDirection::Output);
}

bool saveSystemInformation(const std::string& text) {
    FileHandle file = kNoFile;
    if (!createForWrite(file, kSaveFile)) return false;
    const bool written = writeAll(file, text.data(), text.size());
    flushAndClose(file);
    return written;
}

Dialog* openSystemInformation(const DialogTemplate& dialogTemplate, SystemDescription description,
                              std::function<ClockMeasurement()> measure) {
    if (openDialog && !openDialog->exists()) openDialog.reset();
    if (!openDialog) {
        auto dialog = std::make_unique<SystemInformationDialog>(std::move(description), std::move(measure));
        if (!dialog->create(dialogTemplate, nullptr)) return nullptr;
        openDialog = std::move(dialog);
    }
    openDialog->bringToFront();
    return openDialog.get();
}

Dialog* openSystemInformation(const DialogTemplate& dialogTemplate) {
    return openSystemInformation(dialogTemplate, describeThisMachine(), measureProcessorClock);
}

Dialog* systemInformationDialog() { return openDialog && openDialog->exists() ? openDialog.get() : nullptr; }

void closeSystemInformation() { openDialog.reset(); }

} // namespace kv
