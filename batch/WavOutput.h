#pragma once
// A 16-bit stereo PCM WAV file written under a temporary name beside its final one and
// renamed to it only once it is complete, so that no partial output ever carries the
// final name. An output that is not committed is removed.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kv::batch {

class WavOutput {
public:
    WavOutput() = default;
    ~WavOutput();
    WavOutput(const WavOutput&) = delete;
    WavOutput& operator=(const WavOutput&) = delete;

    // Creates the temporary file for `finalPath`; false with the reason in `error`.
    bool open(const std::string& finalPath, int sampleRate, std::string& error);
    // Appends interleaved frames; false on a write error, whose reason is then failure().
    bool write(const int16_t* stereo, int frames);
    // Why the last write failed ("No space left on device").
    const std::string& failure() const { return failure_; }
    // Completes the header and renames the file to its final name.
    bool commit(std::string& error);
    // Removes the temporary file (also done by the destructor before a commit).
    void discard();

    const std::string& temporaryPath() const { return temporary_; }

private:
    static constexpr std::size_t kBufferBytes = 256 * 1024;
    static constexpr uint64_t kWritebackBytes = 1 << 20; // written out in the background

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_; // the stream's buffer, alive while the stream is open
    std::string final_;
    std::string temporary_;
    std::string failure_;
    int rate_ = 0;
    uint64_t frames_ = 0;
    uint64_t started_ = 0; // bytes of the file whose writing out has been started
};

} // namespace kv::batch
