// Which of the code paths this processor can run, and the one taken.
#include "cpupath.h"

#include "tavro.h"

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

// The path taken, and whether it has been chosen yet: asked of the
// processor once, the first time a hot loop runs.
static CpuPath chosenPath;
static bool pathChosen;

CpuPath pm_cpupath() {
    if (!pathChosen) {
        chosenPath = PATH_BASELINE;
#ifdef TAVRO_X86_PATHS
        if (pm_pathavailable(PATH_AVX512))
            chosenPath = PATH_AVX512;
        else if (pm_pathavailable(PATH_AVX2))
            chosenPath = PATH_AVX2;
#endif
        pathChosen = true;
    }
    return chosenPath;
}

void pm_usepath(CpuPath path) {
    if (!pm_pathavailable(path))
        pm_error("INTERNAL ERROR - code path %u asked for, which this processor cannot run",
                 (unsigned)path);
    chosenPath = path;
    pathChosen = true;
}
