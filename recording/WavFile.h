#pragma once
// The program's WAV files: 16-bit stereo PCM RIFF/WAVE recordings that end with a
// LIST/INFO chunk holding the start and end date and time, the centre frequency, the
// input type and a 56-byte block of receiver settings ("ICMT"), and the reader that plays
// such files (and any other 16-bit stereo PCM WAV at 48000, 44100, 22050 or 11025 Hz, by
// the reading rules of recording/WavFormat.h).
// Opening a recording for playback applies its settings block to the live settings once
// per chosen file, when every value in it is one the program accepts.
//
// Three process-wide instances: the I/Q recording, the playback file and the demodulated
// output recording. An instance is closed, open for writing or open for reading.
//
// Threads and lock: an audio thread writes or reads an instance while the GUI thread
// opens, closes, seeks and changes the transport. Every operation takes the instance's
// lock, which is held only for the one operation (a block copy, at most a buffer write to
// disk), so a close never overlaps a write or a read: a block in flight finishes first,
// and a write after the close finds the instance closed. Lock order: the instance lock is
// taken last, under AudioIn's or AudioOut's lock on the audio threads; the GUI thread
// takes it holding no other lock. Nothing waits for another thread while holding it.
//
// A recording is valid on disk at every moment: the RIFF and "data" sizes are brought up
// to date once per second of audio, so a recording that ends any other way than by close
// (the program killed, the machine off) is a WAV of everything up to the last update. A
// write error (disk full) closes the file at once with sizes that match what reached the
// disk; writeBytes then reports it once.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/riff/RiffFile.h"
#include "recording/WavFormat.h"

namespace kv {

// Playback commands kept in the transport state.
enum WavTransport : int32_t { kTransportPlay = 0, kTransportSkipForward = 1, kTransportSkipBack = -1, kTransportPause = 3 };

// The local time now.
WavTime localWavTime();

// How a recording is received: what its settings block says (the receiver takes it when
// the file starts playing), and what a recording being written gets (the receiver's, given
// to the file whenever they change). The defaults are those of a first start.
struct RecordedSettings {
    int32_t sampleRate = 48000;  // of the "fmt " chunk, whatever the block says
    int32_t inputMode = 1;
    int32_t mode = 2;            // USB
    int32_t bandwidthHz = 3000;
    int32_t centerHz = 6995000;
    int32_t tunedHz = 7000000;   // where it was listened to; the centre for others' recordings
};

class WavFile {
public:
    // The data bytes after which the sizes in the header are brought up to date: one
    // second of audio at the file's rate unless a test sets another figure.
    static constexpr uint32_t kPerSecond = 0;

    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // --- Writing ---
    // Creates a new file at `path` with the "fmt " chunk for the live sample rate and opens
    // its "data" chunk; takes the start time. Nothing that is there already is replaced or
    // followed: a name that is taken gives the next free one (RiffFile::create), which
    // path() tells. False (the instance stays closed) when the file cannot be created or
    // written.
    bool openWrite(const char* path);
    // Appends sample bytes. True at once when not open or `count` is not positive; false
    // once, when a write error closed the file.
    bool writeBytes(const void* bytes, int count);
    // Closes a file open for writing and creates `path` as openWrite does;
    // false and nothing created when the instance was not open for writing (a recording
    // stopped meanwhile).
    bool rollOver(const char* path);
    // Closes the instance. A recording gets its final sizes and the LIST/INFO chunk with
    // the end time and the live settings. Returns 0 or the first file error.
    int close();

    // The receiver's settings a recording is written with: the rate of the next file
    // opened, the settings block of the file closed (any thread may close it).
    void setReceiverSettings(const RecordedSettings& settings);
    RecordedSettings receiverSettings() const;

    // --- Reading ---
    // Opens a 16-bit stereo PCM WAV at one of the four rates for playback (see the file).
    // A refused file leaves the reason in `reason` when given ("1 channel(s), not stereo").
    bool openRead(const char* path, std::string* reason = nullptr);
    // Moves the play position to `byteOffset` rounded down to a multiple of 8192.
    void seek(uint32_t byteOffset);
    // Reads up to `count` sample bytes by the transport state; returns the bytes copied.
    // Pause copies nothing and leaves the buffer alone. At the end of the data the file
    // starts again from its beginning (the settings are not applied again).
    int readBytes(void* buffer, int count);
    void setTransport(int32_t value);
    int32_t transport() const;
    uint32_t position() const;
    uint32_t size() const;
    // The next openRead applies the file's settings block again.
    void allowHeaderApply();
    // The settings of the file opened last, once per chosen file (see allowHeaderApply),
    // when its block holds only values the program accepts; nothing otherwise. Taken once.
    std::optional<RecordedSettings> takeRecordedSettings();

    bool isOpen() const;
    bool isWriting() const;
    // The name of the file open, or last opened.
    std::string path() const;
    // The header of the file being read (zero when it had none), or being written.
    WavHeader header() const;
    // The sample rate of the "fmt " chunk.
    int32_t formatRate() const;
    // Data bytes written to the recording so far.
    uint32_t bytesWritten() const;
    // Tests: bring the sizes up to date after this many data bytes instead of one second.
    void setSizeUpdateInterval(uint32_t bytes);

    // Texts for the player.
    std::string startTimeText() const;
    std::string endTimeText() const;
    std::string dateText() const;
    std::string clockText() const;

    // True when every value of a settings block is one the program accepts.
    static bool acceptableHeader(const WavHeader& header);

private:
    bool openWriteLocked(const char* path);
    int closeLocked();
    void closeAfterWriteError();
    bool updateSizes();
    void rewind();
    void seekLocked(uint32_t byteOffset);
    bool hasHeader() const;

    mutable std::mutex lock_;
    WavHeader header_{};
    int64_t dataStart_ = 0;
    std::string path_;
    WavTime startTime_{};
    RiffFile file_;
    RiffChunk riff_, data_;
    int32_t formatRate_ = 0;
    uint32_t position_ = 0;
    uint32_t size_ = 0;
    bool open_ = false;
    bool writing_ = false;
    bool writeFailed_ = false;
    bool headerApplied_ = false;
    std::optional<RecordedSettings> recorded_;  // until taken
    RecordedSettings live_;                      // for the recording written
    int32_t transport_ = kTransportPlay;
    uint32_t written_ = 0;
    uint32_t sinceUpdate_ = 0;
    uint32_t updateInterval_ = kPerSecond;
};

// The three process-wide instances.
WavFile& iqRecordingFile();
WavFile& playbackFile();
WavFile& outputRecordingFile();

} // namespace kv
