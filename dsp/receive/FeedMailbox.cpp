/*
 * Keeps one bounded ring of records per feed kind, all behind one mutex, so that one thread can
 * leave records and another collect them later. A delivery into an open ring writes behind the
 * newest record, after dropping the oldest if the ring is full, then calls the hook. take()
 * empties the ring from its head, and picture records leave by a swap of vectors.
 */
#include "dsp/receive/FeedMailbox.h"

#include <cstring>

namespace kv {

FeedMailbox::FeedMailbox(std::function<void(FeedKind)> notify) : notify_(std::move(notify)) {
    // The largest record is 66048 bytes: every slot holds one without allocating later.
    for (int k = 0; k < static_cast<int>(boxes_.size()); ++k) {
        Box& box = boxes_[k];
        if (static_cast<FeedKind>(k) == FeedKind::LevelTrace) {
            box.words.resize(kLevelSlots);
            continue;
        }
        box.slots.resize(kSlots);
        for (Slot& slot : box.slots) slot.data.resize(sizeof(SpectrumFeed));
    }
}

// Closing only resets the indices: the slots keep their storage and the overwritten count goes on.
void FeedMailbox::setOpen(FeedKind kind, bool open) {
    std::lock_guard<std::mutex> hold(lock_);
    Box& box = boxes_[index(kind)];
    box.open = open;
    if (!open) box.head = box.count = 0;
}

bool FeedMailbox::wantsFeed(FeedKind kind) const {
    std::lock_guard<std::mutex> hold(lock_);
    return boxes_[index(kind)].open;
}

void FeedMailbox::deliverFeed(FeedKind kind, int32_t dataValue, const void* data, std::size_t bytes) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        Box& box = boxes_[index(kind)];
        if (!box.open) return;
        const int slots = capacity(kind);
        // With 8 slots, head 3 and count 8, head becomes 4 and count 7, so the new record goes to
        // (4 + 7) % 8 = 3, the slot just given up.
        if (box.count == slots) {  // the GUI thread is behind: the oldest gives way
            box.head = (box.head + 1) % slots;
            --box.count;
            ++box.overwritten;
        }
        if (kind == FeedKind::LevelTrace) {
            box.words[(box.head + box.count) % slots] = dataValue;
            ++box.count;
        } else {
            Slot& slot = box.slots[(box.head + box.count) % slots];
            slot.dataValue = dataValue;
            // The limit is the vector's size, not its capacity, so take() must swap in a vector of
            // full size.
            slot.bytes = bytes <= slot.data.size() ? bytes : slot.data.size();
            if (data != nullptr && slot.bytes > 0) std::memcpy(slot.data.data(), data, slot.bytes);
            ++box.count;
        }
    }
    // Called with the lock released, so a hook that calls back into the mailbox does not deadlock.
    if (notify_) notify_(kind);
}

bool FeedMailbox::take(FeedKind kind, int32_t& dataValue, std::vector<uint8_t>& data) {
    const bool picture = kind != FeedKind::LevelTrace;
    // The reader's vector becomes the storage of the slot it empties, so it is given the
    // size of the largest record here, outside the lock: the capture thread never allocates.
    const std::size_t readerBytes = data.size();
    if (picture) data.resize(sizeof(SpectrumFeed));
    std::size_t bytes = 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        Box& box = boxes_[index(kind)];
        if (box.count == 0) {
            data.resize(readerBytes);
            return false;
        }
        if (picture) {
            Slot& slot = box.slots[box.head];
            dataValue = slot.dataValue;
            bytes = slot.bytes;
            slot.data.swap(data);
        } else {
            dataValue = box.words[box.head];
        }
        box.head = (box.head + 1) % capacity(kind);
        --box.count;
    }
    // Shrinking keeps the capacity, so passing the same vector again needs no allocation.
    data.resize(bytes);
    return true;
}

uint32_t FeedMailbox::overwritten(FeedKind kind) const {
    std::lock_guard<std::mutex> hold(lock_);
    return boxes_[index(kind)].overwritten;
}

} // namespace kv
