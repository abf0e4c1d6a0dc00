// Which of the code paths this processor can run.
#include "cpupath.h"

bool pm_pathavailable(CpuPath path) {
    switch (path) {
    case PATH_BASELINE:
        return true;
#ifdef TAVRO_X86_PATHS
    case PATH_AVX2:
        return __builtin_cpu_supports("avx2");
    case PATH_AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl");
#endif
    }
    return false;
}

CpuPath pm_bestpath() {
#ifdef TAVRO_X86_PATHS
    if (pm_pathavailable(PATH_AVX512))
        return PATH_AVX512;
    if (pm_pathavailable(PATH_AVX2))
        return PATH_AVX2;
#endif
    return PATH_BASELINE;
}
