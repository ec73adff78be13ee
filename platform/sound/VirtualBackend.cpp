/*
 * Moves audio between a software device and a stream's buffer queue on a clock thread. Opening
 * claims one direction of the device in the state its entries share, run() starts the thread, and
 * halt() stops and joins it; while it runs, each tick moves one block. stopping_ passes between
 * the threads under clockLock_. opened_ and the thread handle have no lock here, so run(), halt()
 * and close() must not overlap; WaveStream makes these calls under its own lock.
 */
#include "platform/sound/StreamBackend.h"

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace kv {

namespace {

// A virtual device's stream. Its clock thread moves one block of 2048 frames per block
// period, on absolute deadlines of the steady clock (block k is due at start + k periods,
// so rounding never adds up to drift). A block is handled when its period has passed, as a
// sound card completes a buffer once its last frame has been played or captured.
class VirtualBackend : public StreamBackend {
public:
    static constexpr int kBlockFrames = 2048;
    // A clock that has fallen this far behind (the process was stopped, say) starts afresh
    // instead of racing through the backlog.
    static constexpr int kMaxBacklogBlocks = 8;

    VirtualBackend(const VirtualDeviceEntry& entry, SoundDirection direction, const WaveFormat& format,
                   AutoResetEvent& bufferDone)
        : queue_(format.blockAlign(), bufferDone), entry_(entry), direction_(direction), format_(format),
          block_(static_cast<size_t>(kBlockFrames) * format.channels) {}

    // The thread must be joined before the members go: destroying a joinable std::thread ends the
    // program.
    ~VirtualBackend() override { close(); }

    BufferQueue& queue() override { return queue_; }

    SoundResult openDevice() {
        {
            std::lock_guard<std::mutex> hold(entry_.state->lock);
            bool& open = input() ? entry_.state->inputOpen : entry_.state->outputOpen;
            if (open)
                return kSoundBusy;
            open = true;
        }
        // Set only once the claim has succeeded. The destructor calls close(), which clears the
        // open flag if opened_ is true, so setting it earlier would let a refused stream release a
        // direction that another stream holds.
        opened_ = true;
        if (input())
            entry_.device->openedInput(format_.sampleRate);
        else
            entry_.device->openedOutput(format_.sampleRate);
        return kSoundOk;
    }

    SoundResult run() override {
        if (!opened_)
            return kSoundInvalidHandle;
        if (clock_.joinable())
            return kSoundOk;
        {
            // After an earlier halt() the flag is still true, and a new thread would return at its
            // first wait.
            std::lock_guard<std::mutex> hold(clockLock_);
            stopping_ = false;
        }
        clock_ = std::thread([this] { tick(); });
        return kSoundOk;
    }

    SoundResult halt() override {
        if (!opened_)
            return kSoundInvalidHandle;
        if (clock_.joinable()) {
            {
                // Set under the lock so that the change cannot fall between the clock thread's
                // test of the flag and its sleep, where the wake-up would be missed.
                std::lock_guard<std::mutex> hold(clockLock_);
                stopping_ = true;
            }
            wake_.notify_all();
            clock_.join();
        }
        return kSoundOk;
    }

    SoundResult close() override {
        if (!opened_)
            return kSoundOk;
        halt();
        // The device hears of the close before the direction is freed, so its next opened call for
        // this direction comes after this one.
        if (input())
            entry_.device->closedInput();
        else
            entry_.device->closedOutput();
        std::lock_guard<std::mutex> hold(entry_.state->lock);
        (input() ? entry_.state->inputOpen : entry_.state->outputOpen) = false;
        opened_ = false;
        return kSoundOk;
    }

private:
    bool input() const { return direction_ == SoundDirection::Input; }

    std::chrono::steady_clock::duration blocksToDuration(int64_t blocks) const {
        using namespace std::chrono;
        return duration_cast<steady_clock::duration>(
            nanoseconds(blocks * kBlockFrames * 1'000'000'000LL / format_.sampleRate));
    }

    void tick() {
        using clock = std::chrono::steady_clock;
        clock::time_point start = clock::now();
        int64_t blocks = 0;
        std::unique_lock<std::mutex> hold(clockLock_);
        for (;;) {
            clock::time_point due = start + blocksToDuration(blocks + 1);
            // The flag is tested before the deadline, so a stop is noticed even when the clock is
            // behind and the deadline has already passed.
            if (wake_.wait_until(hold, due, [this] { return stopping_; }))
                return;
            // The lock is free while the block moves, so halt() can set the flag meanwhile; its
            // join then waits for this block to finish.
            hold.unlock();
            moveBlock();
            hold.lock();
            ++blocks;
            // At 48000 Hz a block lasts about 42.7 ms, so a lag above about 341 ms restarts the
            // count from now. The blocks missed until then are not moved.
            if (clock::now() - (start + blocksToDuration(blocks)) > blocksToDuration(kMaxBacklogBlocks)) {
                start = clock::now();
                blocks = 0;
            }
        }
    }

    void moveBlock() {
        char* bytes = reinterpret_cast<char*>(block_.data());
        if (input()) {
            entry_.device->capture(block_.data(), kBlockFrames);
            queue_.capture(bytes, kBlockFrames);
        } else {
            queue_.play(bytes, kBlockFrames);
            entry_.device->play(block_.data(), kBlockFrames);
        }
    }

    BufferQueue queue_;
    // A copy whose shared pointers keep the device and its state alive while the stream is open,
    // even after the device is unregistered.
    VirtualDeviceEntry entry_;
    SoundDirection direction_;
    WaveFormat format_;
    std::vector<int16_t> block_;  // one block, interleaved
    bool opened_ = false;
    std::thread clock_;
    std::mutex clockLock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

} // namespace

SoundResult openVirtualBackend(std::unique_ptr<StreamBackend>& backend, const ListedDevice& device,
                               SoundDirection direction, const WaveFormat& format, AutoResetEvent& bufferDone) {
    // The block buffer holds 16-bit samples and VirtualDevice exchanges interleaved stereo, so no
    // other layout can pass through. On this or a busy device, `backend` is left as it was.
    if (format.channels != 2 || format.bitsPerSample != 16)
        return kSoundBadFormat;
    auto v = std::make_unique<VirtualBackend>(device.virtualEntry, direction, format, bufferDone);
    SoundResult r = v->openDevice();
    if (r == kSoundOk)
        backend = std::move(v);
    return r;
}

} // namespace kv
