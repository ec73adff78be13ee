/*
 * Writes 16-bit stereo WAV recordings and plays them back, one file at a time per object. A
 * recording starts as a header with an empty data chunk, grows through writeBytes, which patches
 * the sizes at intervals, and gets its INFO list of settings and times when it is closed. Playback
 * opens a file, hands its recorded settings over once, and reads the samples in a loop under the
 * control of the transport value. One lock guards all this state; helpers such as closeLocked,
 * openWriteLocked and seekLocked rely on the caller holding it.
 */
#include "recording/WavFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <ctime>


namespace kv {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerFrame = 4;
// Seek targets are rounded down to a multiple of this. It is itself a multiple of the 4-byte
// frame, so a seek cannot swap left and right or split a sample: 20000 becomes 16384.
constexpr uint32_t kSeekGranule = 8192;

// Three numbers are always passed; a pattern with fewer conversions ignores the rest. Text beyond
// 127 characters is cut.
std::string format(const char* pattern, int a, int b, int c) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

// An INFO item whose text is followed by 1 to 4 zero bytes: its length rounded down to a
// multiple of 4, plus 4.
bool writeTextItem(RiffFile& file, const char (&id)[5], const std::string& text) {
    RiffChunk item;
    // "(c)" with 3 characters takes 4 bytes, a text of 8 takes 12, so at least one zero always
    // follows the text.
    const size_t length = text.size() / 4 * 4 + 4;
    std::string bytes = text;
    bytes.resize(length, '\0');
    return file.createChunk(item, fourCc(id)) && file.write(bytes.data(), bytes.size()) && file.ascend(item);
}

} // namespace

// The C library counts years from 1900 and months from 0, hence the two additions; the weekday
// stays 0 for Sunday.
WavTime localWavTime() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return {uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1), uint16_t(local.tm_wday),
            uint16_t(local.tm_mday),        uint16_t(local.tm_hour),    uint16_t(local.tm_min),
            uint16_t(local.tm_sec),         uint16_t(now.tv_nsec / 1000000)};
}

bool WavFile::acceptableHeader(const WavHeader& h) { return acceptableWavHeader(h); }

// A recording still running is finished here, INFO list included.
WavFile::~WavFile() {
    std::lock_guard hold(lock_);
    closeLocked();
}

// ---------------------------------------------------------------- writing

bool WavFile::openWrite(const char* path) {
    std::lock_guard hold(lock_);
    closeLocked();
    return openWriteLocked(path);
}

// These settings are used twice: openWrite takes the sample rate for the format chunk from them,
// and closing writes them into the INFO list. They must therefore be set before opening and kept
// current until the close.
void WavFile::setReceiverSettings(const RecordedSettings& settings) {
    std::lock_guard hold(lock_);
    live_ = settings;
}

RecordedSettings WavFile::receiverSettings() const {
    std::lock_guard hold(lock_);
    return live_;
}

bool WavFile::openWriteLocked(const char* path) {
    const int32_t rate = live_.sampleRate;
    if (!file_.create(path)) return false;
    // Format 1 is plain PCM. At 48000 Hz the byte rate is 192000.
    const PcmFormat pcm{1, kChannels, uint32_t(rate), uint32_t(rate) * kBytesPerFrame, kBytesPerFrame, 16};
    RiffChunk fmt;
    // riff_ and data_ stay open as members until the close, while the format chunk is completed at
    // once. A RIFF size leaves out its own 8-byte header, so a file of 44 bytes stores 36.
    const bool ok = file_.createChunk(riff_, fourCc("RIFF"), fourCc("WAVE")) && file_.createChunk(fmt, fourCc("fmt ")) &&
                    file_.write(&pcm, sizeof pcm) && file_.ascend(fmt) && file_.createChunk(data_, fourCc("data"));
    // The empty file is already a valid WAV.
    if (!ok || !file_.patchSize(riff_, uint32_t(file_.writePosition() - 8))) {
        file_.close();
        return false;
    }
    path_ = file_.path();
    header_ = {};
    startTime_ = localWavTime();
    // Kept apart from live_, whose rate may change while this file goes on with the rate in its
    // format chunk.
    formatRate_ = rate;
    written_ = 0;
    sinceUpdate_ = 0;
    writeFailed_ = false;
    open_ = writing_ = true;
    return true;
}

// Returns false only for the call that meets the write error. That call closes the file, so later
// blocks are ignored and return true; writeFailed_ keeps the failure on record.
bool WavFile::writeBytes(const void* bytes, int count) {
    std::lock_guard hold(lock_);
    if (!open_ || !writing_ || count <= 0) return true;
    if (!file_.write(bytes, size_t(count))) {
        closeAfterWriteError();
        return false;
    }
    written_ += uint32_t(count);
    sinceUpdate_ += uint32_t(count);
    // With kPerSecond the sizes are patched about once a second of sound, every 192000 bytes at
    // 48000 Hz. The counter restarts from 0, so bytes beyond the interval do not bring the next
    // update forward.
    const uint32_t interval = updateInterval_ != kPerSecond ? updateInterval_ : uint32_t(formatRate_) * kBytesPerFrame;
    if (sinceUpdate_ >= interval) {
        sinceUpdate_ = 0;
        if (!updateSizes()) {
            closeAfterWriteError();
            return false;
        }
    }
    return true;
}

// Sizes for everything written so far; the file on disk is complete up to here.
bool WavFile::updateSizes() {
    return file_.patchSize(data_, written_) && file_.patchSize(riff_, uint32_t(file_.writePosition() - 8)) &&
           file_.error() == 0;
}

// The disk is full (or the file unwritable): the sizes are set to the whole frames that
// reached the disk, and the file is closed without its INFO list.
void WavFile::closeAfterWriteError() {
    // The end on disk may lie before the data chunk, which the lower limit of 0 covers. A block
    // whose write failed is not yet in written_, so the smaller of the two counts leaves it out.
    // If 10003 bytes remain, 10000 are kept as whole frames.
    const int64_t onDisk = std::max<int64_t>(0, file_.onDiskEnd() - data_.dataOffset);
    const uint32_t frames = uint32_t(std::min<int64_t>(onDisk, written_) / kBytesPerFrame * kBytesPerFrame);
    file_.patchSize(data_, frames);
    file_.patchSize(riff_, uint32_t(data_.dataOffset + frames - 8));
    file_.close();
    // file_ is closed by now, so a later close finds nothing to finish and returns 0.
    open_ = writing_ = false;
    writeFailed_ = true;
}

// Closing and opening happen under one hold of the lock, so no block from writeBytes can fall
// between the two files. If the new file cannot be created, the old one is already complete and
// recording has ended.
bool WavFile::rollOver(const char* path) {
    std::lock_guard hold(lock_);
    if (!open_ || !writing_) return false;
    closeLocked();
    return openWriteLocked(path);
}

std::string WavFile::path() const {
    std::lock_guard hold(lock_);
    return path_;
}

int WavFile::close() {
    std::lock_guard hold(lock_);
    return closeLocked();
}

int WavFile::closeLocked() {
    // Read before the flags are cleared, because only a recording gets the INFO list; a file being
    // played is just closed.
    const bool wasWriting = open_ && writing_;
    open_ = false;
    writing_ = false;
    if (!file_.isOpen()) return 0;
    if (!wasWriting) return file_.close();

    // The settings are those in force at the close, not at the opening; only the start time was
    // saved when the file was opened.
    WavHeader h{};
    h.inputMode = live_.inputMode;
    h.centerHz = live_.centerHz;
    h.bandwidthHz = live_.bandwidthHz;
    h.mode = live_.mode;
    h.sampleRate = live_.sampleRate;
    h.start = startTime_;
    h.end = localWavTime();
    h.transport = transport_;
    header_ = h;

    const std::string rx = format("RX FREQ %d Hz  ", h.centerHz, 0, 0);
    const std::string endDate = format("END  DATE %.4d:%.2d:%.2d", h.end.year, h.end.month, h.end.day);
    const std::string endTime = format("END  TIME %.2d:%.2d:%.2d", h.end.hour, h.end.minute, h.end.second);
    const std::string startDate = format("START DATE %.4d:%.2d:%.2d", h.start.year, h.start.month, h.start.day);
    const std::string startTime = format("START TIME %.2d:%.2d:%.2d", h.start.hour, h.start.minute, h.start.second);
    // Both texts are padded to exactly 12 characters, the length written below, and 4 zero bytes
    // follow.
    const char* source = h.inputMode != 0 ? "Real mono   " : "I&Q stereo  ";
    const std::string tuned = format(kWavTunedPattern, live_.tunedHz, 0, 0);

    static constexpr char kSoftware[] = "Kalvendor Ver 0.99a";
    RiffChunk list, item;
    // The order matters: the data chunk must be ended before the list begins, and the list before
    // the RIFF chunk. The first failing step skips the rest, and the file is closed either way.
    const bool ok = file_.ascend(data_) && file_.createChunk(list, fourCc("LIST"), fourCc("INFO")) &&
                    file_.createChunk(item, fourCc("ISFT")) && file_.write(kSoftware, sizeof kSoftware - 1) &&
                    file_.ascend(item) && writeTextItem(file_, "IART", rx) && writeTextItem(file_, "IENG", endDate) &&
                    writeTextItem(file_, "ICOP", "(c)") && writeTextItem(file_, "ITCH", endTime) &&
                    writeTextItem(file_, "ISRF", startDate) && writeTextItem(file_, "IMED", startTime) &&
                    file_.createChunk(item, fourCc("ISRC")) && file_.write(source, 12) && file_.write("\0\0\0\0", 4) &&
                    file_.ascend(item) && writeTextItem(file_, kWavTunedItem, tuned) &&
                    file_.createChunk(item, fourCc("ICMT")) && file_.write(&h, sizeof h) && file_.ascend(item) &&
                    file_.ascend(list) && file_.ascend(riff_);
    const int error = file_.close();
    // An error from the close takes precedence; -1 reports an INFO list that failed although the
    // close itself gave no error.
    return ok ? error : (error != 0 ? error : -1);
}

// ---------------------------------------------------------------- reading

bool WavFile::openRead(const char* path, std::string* refusal) {
    std::lock_guard hold(lock_);
    // A newly opened file starts playing even if the previous one was paused or skipping.
    transport_ = kTransportPlay;
    const std::string chosen = path;  // `path` may be path_ itself
    closeLocked();
    // Set before the file is checked, so after a refusal path_ names the refused file while open_
    // stays false.
    path_ = chosen;
    std::memset(&header_, 0, kWavHeaderBytesRead);

    WavLayout layout;
    std::string reason;
    if (!openWavForReading(file_, path_.c_str(), layout, reason)) {
        if (refusal != nullptr) *refusal = reason;
        return false;
    }
    const WavHeader& block = layout.block;

    // The settings block of a recording is offered once per chosen file, and only when
    // every value is one the program accepts; otherwise the file plays with the current
    // settings.
    if (layout.hasBlock && acceptableHeader(block)) {
        // The header is filled at every opening, for the time and date texts; the settings are
        // offered only while headerApplied_ is false, so reopening the file does not undo what the
        // user has changed since.
        std::memcpy(&header_, &block, kWavHeaderBytesRead);
        if (!headerApplied_) {
            headerApplied_ = true;
            // Our recordings also say where they were listened to; others tune to the centre.
            // The samples run at the rate of the "fmt " chunk, whatever the block says (a
            // file resampled by another program keeps its INFO list).
            recorded_ = RecordedSettings{layout.sampleRate, block.inputMode, block.mode, block.bandwidthHz,
                                         block.centerHz, layout.hasTuned ? layout.tunedHz : block.centerHz};
        }
    }

    formatRate_ = layout.sampleRate;
    dataStart_ = layout.dataStart;
    size_ = layout.dataBytes;
    position_ = 0;
    file_.seek(dataStart_);
    open_ = true;
    writing_ = false;
    return true;
}

// Takes no lock itself: seekLocked and readBytes call it with the lock held.
void WavFile::rewind() {
    position_ = 0;
    file_.seek(dataStart_);
}

void WavFile::seek(uint32_t byteOffset) {
    std::lock_guard hold(lock_);
    seekLocked(byteOffset);
}

void WavFile::seekLocked(uint32_t byteOffset) {
    if (!open_ || writing_) return;
    const uint32_t target = byteOffset / kSeekGranule * kSeekGranule;
    // A target at or past the end goes to the start, which also covers an empty data chunk.
    if (target >= size_) {
        rewind();
        return;
    }
    position_ = target;
    file_.seek(dataStart_ + target);
}

// Returns the bytes delivered, which may be fewer than asked: the block that reaches the end is
// cut short and the next call begins at the start. Closed, paused or recording, it returns 0, and
// a pause keeps the position.
int WavFile::readBytes(void* buffer, int count) {
    std::lock_guard hold(lock_);
    if (!open_ || writing_) return 0;
    // Skipping jumps a hundredth of the data on each call, then reads a block from there, for as
    // long as the transport value stays. With 10000000 bytes, going forward from 0 aims at 100000
    // and lands on 98304.
    const uint32_t step = size_ / 100;
    switch (transport_) {
    case kTransportSkipForward:
        // The 64-bit sum cannot wrap for data close to 4 GiB; a skip past the end restarts the
        // file.
        if (uint64_t(position_) + step > size_) rewind();
        else seekLocked(position_ + step);
        break;
    case kTransportSkipBack:
        // Tested first because the unsigned subtraction would wrap below zero.
        if (position_ <= step) rewind();
        else seekLocked(position_ - step);
        break;
    case kTransportPause: return 0;
    default: break;
    }

    auto* out = static_cast<uint8_t*>(buffer);
    int done = 0;
    while (done < count) {
        // Limited to the data chunk, so that chunks after it, such as the INFO list, are not
        // played as sound.
        const size_t want = std::min<size_t>(size_t(count - done), size_ - position_);
        const size_t got = file_.read(out + done, want);
        done += int(got);
        position_ += uint32_t(got);
        // The end of the data (or of a file that shrank): play from the start again.
        if (position_ >= size_ || got < want) {
            rewind();
            break;
        }
    }
    return done;
}

void WavFile::setTransport(int32_t value) {
    std::lock_guard hold(lock_);
    transport_ = value;
}

int32_t WavFile::transport() const {
    std::lock_guard hold(lock_);
    return transport_;
}

uint32_t WavFile::position() const {
    std::lock_guard hold(lock_);
    return position_;
}

uint32_t WavFile::size() const {
    std::lock_guard hold(lock_);
    return size_;
}

// To be called before openRead when a file is newly chosen; otherwise its recorded settings are
// not offered again.
void WavFile::allowHeaderApply() {
    std::lock_guard hold(lock_);
    headerApplied_ = false;
}

// Hands the settings over and empties the slot, so a second call gets nothing until another
// opening fills it.
std::optional<RecordedSettings> WavFile::takeRecordedSettings() {
    std::lock_guard hold(lock_);
    return std::exchange(recorded_, std::nullopt);
}

bool WavFile::isOpen() const {
    std::lock_guard hold(lock_);
    return open_;
}

bool WavFile::isWriting() const {
    std::lock_guard hold(lock_);
    return open_ && writing_;
}

WavHeader WavFile::header() const {
    std::lock_guard hold(lock_);
    return header_;
}

int32_t WavFile::formatRate() const {
    std::lock_guard hold(lock_);
    return formatRate_;
}

uint32_t WavFile::bytesWritten() const {
    std::lock_guard hold(lock_);
    return written_;
}

// Takes effect at the next writeBytes, also for a recording in progress.
void WavFile::setSizeUpdateInterval(uint32_t bytes) {
    std::lock_guard hold(lock_);
    updateInterval_ = bytes;
}

// ---------------------------------------------------------------- texts

bool WavFile::hasHeader() const { return open_ && header_.sampleRate != 0; }

std::string WavFile::startTimeText() const {
    std::lock_guard hold(lock_);
    if (!hasHeader()) return "0:00:00";
    return format(" %.2d:%.2d:%.2d", header_.start.hour, header_.start.minute, header_.start.second);
}

std::string WavFile::endTimeText() const {
    std::lock_guard hold(lock_);
    if (hasHeader()) return format(" %.2d:%.2d:%.2d", header_.end.hour, header_.end.minute, header_.end.second);
    if (!open_ || formatRate_ <= 0) return "0:00:00";
    // Without a recorded end time the length of the file is shown instead: 715200000 bytes at
    // 48000 Hz are 3725 seconds, shown as 01:02:05.
    const uint32_t seconds = size_ / (uint32_t(formatRate_) * kBytesPerFrame);
    return format("%.2d:%.2d:%.2d", int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

std::string WavFile::dateText() const {
    std::lock_guard hold(lock_);
    if (!hasHeader()) return "-   ";
    return format(" %.2d.%.2d.%.2d", header_.start.year, header_.start.month, header_.start.day);
}

// The wall-clock time at the play position: the start time plus the whole seconds played,
// hours not wrapped at 24.
std::string WavFile::clockText() const {
    std::lock_guard hold(lock_);
    if (!open_ || formatRate_ <= 0) return "";
    const uint32_t elapsed = position_ / (uint32_t(formatRate_) * kBytesPerFrame);
    // Each carry is taken before the value is reduced below 60. A start at 23:59:50 with 75
    // seconds played gives 65 seconds, 61 minutes and 24 hours, shown as 24:01:05.
    uint32_t seconds = header_.start.second + elapsed % 60;
    uint32_t minutes = header_.start.minute + elapsed / 60 % 60 + seconds / 60;
    const uint32_t hours = header_.start.hour + elapsed / 3600 + minutes / 60;
    seconds %= 60;
    minutes %= 60;
    return format(" %.2d:%.2d:%.2d", int(hours), int(minutes), int(seconds));
}

// This file and the two below are separate objects with their own locks, so recording and playback
// can run at once. Each is built at its first use, and its destructor closes it at program exit.
WavFile& iqRecordingFile() {
    static WavFile file;
    return file;
}

WavFile& playbackFile() {
    static WavFile file;
    return file;
}

WavFile& outputRecordingFile() {
    static WavFile file;
    return file;
}

} // namespace kv
