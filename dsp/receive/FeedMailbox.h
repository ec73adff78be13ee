#pragma once
// The hand-over of the auxiliary-window feeds from the capture thread to the GUI thread.
// The capture thread delivers while it holds the audio input lock and must never wait for
// the GUI thread (which takes that lock when it restarts the audio): a delivery only
// copies the record into a free slot of its kind under a short lock of the mailbox's own
// and calls the `notify` hook (which must not block either, e.g. a queued invocation on
// the GUI thread). The GUI thread takes the records in order whenever it gets to them.
//
// Each picture kind has a small ring of preallocated slots; when the GUI thread falls so
// far behind that the ring is full, the oldest record of that kind gives way to the
// newest (a skipped picture). The level words feed the level log, which must not lose a
// block: their ring is deep enough (46 minutes of blocks at 48000 Hz, 256 KiB) that only
// a GUI thread that stopped for good loses any, and those are counted as well.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "dsp/receive/FeedRecords.h"

namespace kv {

class FeedMailbox final : public FeedSink {
public:
    static constexpr int kSlots = 8;  // records kept per picture kind (0.34 s at 48000 Hz)
    static constexpr int kLevelSlots = 1 << 16;  // level words kept
    static constexpr int capacity(FeedKind kind) {
        return kind == FeedKind::LevelTrace ? kLevelSlots : kSlots;
    }

    explicit FeedMailbox(std::function<void(FeedKind)> notify = {});

    // GUI thread: a window of this kind now exists (feeds are made for it) or not (its
    // pending records are dropped).
    void setOpen(FeedKind kind, bool open);

    // Capture thread.
    bool wantsFeed(FeedKind kind) const override;
    void deliverFeed(FeedKind kind, int32_t dataValue, const void* data, std::size_t bytes) override;

    // GUI thread: the oldest pending record of the kind, handed over in `data` (resized to
    // the record's size; the slot keeps the vector given in exchange, so nothing is copied
    // under the lock); false when none is pending, `data` then unchanged.
    bool take(FeedKind kind, int32_t& dataValue, std::vector<uint8_t>& data);

    // Records that gave way to newer ones since the start (per kind).
    uint32_t overwritten(FeedKind kind) const;

private:
    struct Slot {
        int32_t dataValue = 0;
        std::size_t bytes = 0;
        std::vector<uint8_t> data;
    };
    struct Box {
        bool open = false;
        int head = 0;   // oldest pending slot
        int count = 0;  // pending slots
        uint32_t overwritten = 0;
        std::vector<Slot> slots;       // picture kinds: kSlots records
        std::vector<int32_t> words;    // the level kind: kLevelSlots level words
    };
    static int index(FeedKind kind) { return static_cast<int>(kind); }

    std::function<void(FeedKind)> notify_;
    mutable std::mutex lock_;
    std::array<Box, 4> boxes_;
};

} // namespace kv
