#pragma once
// The hot loops of the receive blocks are built twice on x86-64, for AVX2 with FMA and
// for the baseline, and the loader picks the one the processor runs. The AVX2 clone may
// fuse a multiplication with the addition after it, which rounds once instead of twice:
// the two agree to an ulp or so per operation, not bit for bit.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KV_DSP_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KV_DSP_CLONES
#endif
