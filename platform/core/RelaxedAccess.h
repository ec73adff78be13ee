#pragma once
// Race-free access to plain fields shared between threads without a lock (a record whose
// byte layout is fixed, the front panel's copies). Each access is a relaxed atomic load or
// store on the field in place, so a record keeps its byte layout and a reader sees either
// the old or the new value of one field, never a torn one.

#include <atomic>
#include <type_traits>

namespace kv {

template <class T>
inline T relaxedLoad(const T& field) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T, class U>
inline void relaxedStore(T& field, U value) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

} // namespace kv
