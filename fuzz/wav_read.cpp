// Fuzz target: opening a WAV file for playback and playing it. Any bytes are written as the
// file; when the reader takes it, its size is whole frames inside the file, every read
// stays within what was asked and within the data, and the settings a file may set are
// values the program accepts, whatever the bytes said.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "recording/WavFile.h"
#include "settings/SettingsRecord.h"

using kv::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::scratchFolder("wav", true);
    kv::fuzz::writeInput("input.wav", data, size);
    kv::setDefaults();
    kv::WavFile file;
    if (!file.openRead("input.wav")) {
        check(!file.isOpen());
        check(!file.takeRecordedSettings());
        return 0;
    }
    check(file.size() > 0 && file.size() % 4 == 0 && file.size() <= size);
    if (const std::optional<kv::RecordedSettings> recorded = file.takeRecordedSettings()) {
        const int32_t rate = recorded->sampleRate;
        check(rate == 48000 || rate == 44100 || rate == 22050 || rate == 11025);
        check(recorded->mode >= 0 && recorded->mode <= 9);
        check(recorded->inputMode >= 0 && recorded->inputMode <= 2);
    }

    // A canary past the asked count shows any read beyond it.
    std::vector<uint8_t> buffer(8192 + 16, 0xA5);
    const int32_t transports[] = {kv::kTransportPlay, kv::kTransportSkipForward, kv::kTransportSkipBack,
                                  kv::kTransportPause, 7};
    for (int round = 0; round < 12; ++round) {
        file.setTransport(transports[round % 5]);
        const int got = file.readBytes(buffer.data(), 8192);
        check(got >= 0 && got <= 8192 && uint32_t(got) <= file.size());
        check(std::all_of(buffer.end() - 16, buffer.end(), [](uint8_t b) { return b == 0xA5; }));
        check(file.position() < file.size());
        file.seek(uint32_t(round) * 40000u);
        check(file.position() < file.size() && file.position() % 8192 == 0);
    }
    (void)file.startTimeText();
    (void)file.endTimeText();
    (void)file.dateText();
    (void)file.clockText();
    check(file.close() == 0);
    return 0;
}
