/*
 * Keeps the process-wide list of software devices, each paired with a state object that users of
 * the device share. The list is a function-local static, built with the silent output as its first
 * entry at first use, so it can be used during static initialisation too. Callers of registry()
 * take registryLock() first.
 */
#include "platform/sound/VirtualDeviceRegistry.h"

#include "platform/sound/VirtualOutput.h"

#include <algorithm>

namespace kv {

namespace {

std::mutex& registryLock() {
    static std::mutex lock;
    return lock;
}

std::vector<VirtualDeviceEntry>& registry() {
    static std::vector<VirtualDeviceEntry> devices{
        {std::make_shared<VirtualOutput>(), std::make_shared<VirtualDeviceState>()}};
    return devices;
}

// Devices are matched by address, not by name, so two objects with the same name are two entries.
auto findEntry(std::vector<VirtualDeviceEntry>& devices, const VirtualDevice* device) {
    return std::find_if(devices.begin(), devices.end(),
                        [device](const VirtualDeviceEntry& e) { return e.device.get() == device; });
}

} // namespace

void registerVirtualDevice(std::shared_ptr<VirtualDevice> device) {
    if (!device)
        return;
    std::lock_guard<std::mutex> hold(registryLock());
    auto& devices = registry();
    if (findEntry(devices, device.get()) == devices.end())
        devices.push_back({std::move(device), std::make_shared<VirtualDeviceState>()});
}

void unregisterVirtualDevice(const std::shared_ptr<VirtualDevice>& device) {
    std::lock_guard<std::mutex> hold(registryLock());
    auto& devices = registry();
    auto it = findEntry(devices, device.get());
    if (it != devices.end() && it != devices.begin())  // the virtual output stays
        devices.erase(it);
}

// The vector is copied under the lock, but the copies point to the same state objects, so an open
// flag set through one snapshot is seen through the others.
std::vector<VirtualDeviceEntry> registeredVirtualDevices() {
    std::lock_guard<std::mutex> hold(registryLock());
    return registry();
}

} // namespace kv
