/*
 * Decides whether a WAV can be played and where its samples and stored settings lie.
 * openWavForReading opens the file and hands it to readWavLayout, which collects the format, the
 * data and the LIST/INFO items in one pass over the chunks and judges them afterwards. The format
 * is judged before the data, so a file with both faults is refused for its format. The caller ends
 * up with an open file and a filled layout, or with a closed file and a reason.
 */
#include "recording/WavFormat.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace kv {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = 4;

constexpr int32_t kRates[] = {48000, 44100, 22050, 11025};
constexpr int32_t kBandwidthsHz[] = {1000, 2000, 3000, 4000, 5000, 6000, 8000, 12000, 20000, 24000};
constexpr int32_t kModes = 10;
constexpr int32_t kHighestFrequencyHz = 30000000;

// Why the format record is refused; empty when it is one the player takes.
std::string formatFault(const PcmFormat& pcm) {
    if (pcm.tag != 1) return "not PCM (format tag " + std::to_string(pcm.tag) + ")";
    if (pcm.channels != kChannels) return std::to_string(pcm.channels) + " channel(s), not stereo";
    if (pcm.bitsPerSample != 16) return std::to_string(pcm.bitsPerSample) + "-bit samples, not 16-bit";
    // The rate is unsigned in the file: one above 2147483647 turns negative in the cast, matches
    // no entry of kRates and is refused.
    if (!acceptedWavRate(int32_t(pcm.rate)))
        return "sample rate " + std::to_string(pcm.rate) + " Hz is not 48000, 44100, 22050 or 11025 Hz";
    return {};
}

// The tuned frequency of a recording of ours: the number of "TUNED FREQ %d Hz", taken
// only when it is one the receiver can tune.
void readTunedItem(RiffFile& file, int64_t from, int64_t limit, WavLayout& layout) {
    RiffChunk item;
    // An item over 64 bytes is skipped: the buffer has 65, so its last byte stays zero and sscanf
    // finds an end even when the item has no terminator.
    if (!file.findChunk(from, limit, fourCc(kWavTunedItem), item) || item.size > 64) return;
    char text[65] = {};
    file.seek(item.dataOffset);
    if (file.read(text, item.size) != item.size) return;
    int tuned = 0;
    char unit[3] = {};
    // Both fields must parse: "TUNED FREQ 7000000 Hz" gives 7000000 and "Hz", while a text without
    // the unit yields one field and is ignored. The width in %2s keeps the unit within its three
    // bytes.
    if (std::sscanf(text, "TUNED FREQ %d %2s", &tuned, unit) != 2 || std::strcmp(unit, "Hz") != 0) return;
    if (tuned < 0 || tuned > kHighestFrequencyHz) return;
    layout.hasTuned = true;
    layout.tunedHz = tuned;
}

} // namespace

bool acceptedWavRate(int32_t rate) {
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

// One unacceptable value rejects the whole block. The bandwidth has to equal a listed step, so
// 2500 is refused although it lies between two of them.
bool acceptableWavHeader(const WavHeader& h) {
    return acceptedWavRate(h.sampleRate) && h.mode >= 0 && h.mode < kModes && h.inputMode >= 0 && h.inputMode <= 2 &&
           std::find(std::begin(kBandwidthsHz), std::end(kBandwidthsHz), h.bandwidthHz) != std::end(kBandwidthsHz) &&
           h.centerHz >= 0 && h.centerHz <= kHighestFrequencyHz;
}

bool readWavLayout(RiffFile& file, WavLayout& layout, std::string& reason) {
    layout = WavLayout{};
    RiffChunk riff;
    if (!file.readChunkAt(0, riff) || riff.id != fourCc("RIFF") || riff.formType != fourCc("WAVE")) {
        reason = "not a RIFF/WAVE file";
        return false;
    }
    const int64_t limit = std::min<int64_t>(riff.end(), file.fileSize());

    // One pass over the chunks of the form: the format, the sample data (the first "data"
    // after the format) and a LIST/INFO with a settings block, wherever they lie.
    PcmFormat pcm{};
    bool haveFormat = false, haveData = false;
    RiffChunk data;
    RiffChunk chunk;
    bool more = file.readChunkAt(riff.dataOffset, chunk);
    while (more) {
        if (chunk.id == fourCc("fmt ") && !haveFormat) {
            file.seek(chunk.dataOffset);
            if (chunk.size < sizeof pcm || file.read(&pcm, sizeof pcm) != sizeof pcm) {
                reason = "format chunk shorter than 16 bytes";
                return false;
            }
            haveFormat = true;
        } else if (chunk.id == fourCc("data") && haveFormat && !haveData) {
            data = chunk;
            haveData = true;
        } else if (chunk.id == fourCc("LIST") && chunk.formType == fourCc("INFO") && !layout.hasBlock) {
            RiffChunk icmt;
            if (file.findChunk(chunk.dataOffset, std::min(chunk.end(), limit), fourCc("ICMT"), icmt) &&
                icmt.size >= kWavHeaderBytesRead) {
                file.seek(icmt.dataOffset);
                // The read stops before the transport word, which therefore stays 0. After a short
                // read the block is cleared, and a later LIST/INFO can still supply one.
                layout.hasBlock = file.read(&layout.block, kWavHeaderBytesRead) == kWavHeaderBytesRead;
                if (!layout.hasBlock) layout.block = WavHeader{};
            }
            readTunedItem(file, chunk.dataOffset, std::min(chunk.end(), limit), layout);
        }
        more = file.nextChunk(chunk, limit, chunk);
    }
    if (!haveFormat) {
        reason = "no format chunk";
        return false;
    }
    reason = formatFault(pcm);
    if (!reason.empty()) return false;
    if (!haveData) {
        reason = "no data chunk";
        return false;
    }

    // A chunk that claims 4096 bytes with 1003 left in the file counts as 1003, and 1003 / 4 * 4
    // drops the split frame, leaving 1000. The clamp turns a negative remainder into 0, which is
    // refused below, and keeps the result within the 32 bits of dataBytes.
    const int64_t available = file.fileSize() - data.dataOffset;
    int64_t bytes = data.size == 0 ? available : std::min<int64_t>(data.size, available);
    bytes = std::clamp<int64_t>(bytes, 0, 0xFFFFFFFFLL) / kBytesPerFrame * kBytesPerFrame;
    if (bytes == 0) {
        reason = "no samples in the data chunk";
        return false;
    }
    layout.sampleRate = int32_t(pcm.rate);
    layout.dataStart = data.dataOffset;
    layout.dataBytes = uint32_t(bytes);
    reason.clear();
    return true;
}

bool openWavForReading(RiffFile& file, const char* path, WavLayout& layout, std::string& reason) {
    if (!file.openRead(path)) {
        reason = file.error() == EINVAL ? std::string("cannot open: not a regular file")
                                        : std::string("cannot open: ") + std::strerror(file.error());
        return false;
    }
    if (readWavLayout(file, layout, reason)) return true;
    file.close();
    return false;
}

} // namespace kv
