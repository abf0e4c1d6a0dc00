// The code paths of the library's and its programs' hot loops.
//
// The baseline runs on any processor of the architecture the program was
// built for, and the compiler vectorises it for that architecture's own
// vector unit (SSE2 on x86-64, NEON on aarch64). On x86-64, wider paths
// are compiled beside it and taken at run time where the processor has
// them. Every path gives the same bytes.
#pragma once

#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVRO_X86_PATHS 1
#endif

enum CpuPath : uint32_t {
    PATH_BASELINE = 0,
#ifdef TAVRO_X86_PATHS
    PATH_AVX2 = 1,
    PATH_AVX512 = 2,
#endif
};

constexpr CpuPath ALL_PATHS[] = {
    PATH_BASELINE,
#ifdef TAVRO_X86_PATHS
    PATH_AVX2,
    PATH_AVX512,
#endif
};

// Whether this processor can run path.
bool pm_pathavailable(CpuPath path);

// The path every hot loop takes: the widest this processor runs, chosen
// once, unless pm_usepath chose another.
CpuPath pm_cpupath();

// Makes every later hot loop take path, which this processor must be able
// to run: how the tests hold each path to the rule.
void pm_usepath(CpuPath path);

// Runs Loop(args...) compiled for the path pm_cpupath gives: Loop is an
// always-inline function (a template argument, known when this compiles,
// not a pointer followed at run time), inlined into one function per path,
// where the compiler vectorises it for that path's instruction set. A hot
// loop is written once and called through this.
template <auto Loop, typename... Args>
auto pm_onbaseline(Args... args) {
    return Loop(args...);
}

#ifdef TAVRO_X86_PATHS
template <auto Loop, typename... Args>
__attribute__((target("avx2"))) auto pm_onavx2(Args... args) {
    return Loop(args...);
}

template <auto Loop, typename... Args>
__attribute__((target("avx512f,avx512bw,avx512vl"))) auto pm_onavx512(Args... args) {
    return Loop(args...);
}
#endif

template <auto Loop, typename... Args>
inline auto pm_onpath(Args... args) {
#ifdef TAVRO_X86_PATHS
    CpuPath path = pm_cpupath();
    if (path == PATH_AVX512)
        return pm_onavx512<Loop>(args...);
    if (path == PATH_AVX2)
        return pm_onavx2<Loop>(args...);
#endif
    return pm_onbaseline<Loop>(args...);
}
