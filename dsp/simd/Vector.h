#pragma once
// The vector layer of the DSP kernels: the vector types, their loads, stores and splats,
// and the one always-inline spelling. Every kernel writes its vector code on these types
// (GCC and Clang vector extensions) and nowhere else declares a vector type of its own.
//
// A kernel is written once as a template on its vector type V (four or eight lanes) and
// built for each processor by simd/Dispatch.h: on the baseline x86-64 target the compiler
// lowers a v4d to pairs of SSE2 operations, with AVX2 it is one register, with AVX-512 a
// v8d is one register.
//
// Vectors go to helpers by reference or through always-inline functions only: passed or
// returned by value across a real call, 32- and 64-byte vectors take a different calling
// convention in each clone. That is also why the ABI note below is silenced for every
// file that includes this one: no vector crosses a file boundary.

#include <cstring>

// Forced inline: a helper is then built for the clone that calls it, not once for the
// baseline target. KV_ALWAYS_INLINE_LAMBDA is the same for a lambda (after its
// parameter list), where `inline` has no place.
#define KV_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#define KV_ALWAYS_INLINE inline KV_ALWAYS_INLINE_LAMBDA

#pragma GCC diagnostic ignored "-Wpsabi"

namespace kv::simd {

using v2d = double __attribute__((vector_size(16))); // one complex value
using v4d = double __attribute__((vector_size(32)));
using v8d = double __attribute__((vector_size(64)));

template <class V>
inline constexpr int kLanes = sizeof(V) / sizeof(double);

// Unaligned loads and stores (the compiler turns the copies into single moves).
template <class V>
KV_ALWAYS_INLINE V load(const double* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
KV_ALWAYS_INLINE void load(V& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}

template <class V>
KV_ALWAYS_INLINE void store(double* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// Every lane x.
template <class V>
KV_ALWAYS_INLINE V splat(double x) {
    return V{} + x;
}

// Lane `lane` of v in every lane.
template <int Lane, class V>
KV_ALWAYS_INLINE V broadcast(const V& v) {
    V out;
    for (int i = 0; i < kLanes<V>; ++i) out[i] = v[Lane];
    return out;
}

} // namespace kv::simd
