/*
 * A ring of doubles that put() fills and get() empties, each under the lock and in at most two
 * copies: up to the end of the storage, then on from its start. The free count tells full from
 * empty, since the two indexes are equal in both cases.
 */
#include "audio/fifo_sample.h"

#include "platform/core/RelaxedAccess.h"

#include <algorithm>
#include <cstring>

namespace kv {

fifo_sample::fifo_sample()
    : items(new double[kInitialCapacity]), capacity(kInitialCapacity), writeIndex(0), readIndex(0),
      freeCount(kInitialCapacity) {}

fifo_sample::~fifo_sample() {
    delete[] items;
}

bool fifo_sample::grow() {
    if (capacity > kLargestGrowableCapacity)
        return false;
    int32_t queued = capacity - freeCount;
    // Allocated before any member changes, so a throwing new leaves the old ring whole.
    double* larger = new double[static_cast<size_t>(capacity) * 2];
    // The queued elements, oldest first, go to positions 0, 1, 2 ... of the new ring.
    int32_t firstPart = std::min(queued, capacity - readIndex);
    std::memcpy(larger, items + readIndex, sizeof(double) * firstPart);
    std::memcpy(larger + firstPart, items, sizeof(double) * (queued - firstPart));
    delete[] items;
    items = larger;
    readIndex = 0;
    writeIndex = queued;
    // Adds the old capacity, so it must precede the doubling: with 100 of 256 queued, 156 free
    // becomes 412 of 512.
    relaxedStore(freeCount, freeCount + capacity);
    relaxedStore(capacity, capacity * 2);
    return true;
}

void fifo_sample::put(const double* values, int count) {
    if (count <= 0)
        return;
    CriticalSection::Hold hold(lock);
    // One put may double repeatedly: 1000 values into an empty ring of 256 take it to 1024.
    while (freeCount < count) {
        if (!grow())
            return;  // the whole put is lost
    }
    int32_t firstPart = std::min(count, capacity - writeIndex);
    std::memcpy(items + writeIndex, values, sizeof(double) * firstPart);
    std::memcpy(items, values + firstPart, sizeof(double) * (count - firstPart));
    writeIndex = (writeIndex + count) % capacity;
    relaxedStore(freeCount, freeCount - count);
}

bool fifo_sample::get(double* values, int count) {
    if (count < 0)
        return false;
    if (count == 0)
        return true;
    CriticalSection::Hold hold(lock);
    // Tested before any copying, so a refused get leaves `values` untouched.
    if (capacity - freeCount < count)
        return false;
    int32_t firstPart = std::min(count, capacity - readIndex);
    std::memcpy(values, items + readIndex, sizeof(double) * firstPart);
    std::memcpy(values + firstPart, items, sizeof(double) * (count - firstPart));
    readIndex = (readIndex + count) % capacity;
    relaxedStore(freeCount, freeCount + count);
    return true;
}

int32_t fifo_sample::capacitySnapshot() const {
    return relaxedLoad(capacity);
}

int32_t fifo_sample::freeCountSnapshot() const {
    return relaxedLoad(freeCount);
}

} // namespace kv
