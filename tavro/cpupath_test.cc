#include "cpupath.h"

#include <gtest/gtest.h>

#include "tavro.h"

const char pm_progusage[] = "Usage: prog\n";
const char pm_progversion[] = "prog 0.1\n";

namespace {

// The baseline runs everywhere, and a path the build does not know runs
// nowhere: the tests that hold every path to the rule skip the paths this
// processor lacks, and must never skip the baseline.
TEST(CpuPath, TheBaselineRunsEverywhereAndNoUnknownPathDoes) {
    EXPECT_TRUE(pm_pathavailable(PATH_BASELINE));
    EXPECT_FALSE(pm_pathavailable((CpuPath)(ALL_PATHS[std::size(ALL_PATHS) - 1] + 1)));
    EXPECT_FALSE(pm_pathavailable((CpuPath)0xffffffffu));
    EXPECT_TRUE(pm_pathavailable(pm_cpupath()));
}

TEST(CpuPath, UsePathTakesOnlyWhatThisProcessorRuns) {
    CpuPath chosen = pm_cpupath();
    for (CpuPath path : ALL_PATHS) {
        if (!pm_pathavailable(path))
            continue;
        pm_usepath(path);
        EXPECT_EQ(pm_cpupath(), path);
    }
    pm_usepath(chosen);
    EXPECT_EXIT(pm_usepath((CpuPath)99), testing::ExitedWithCode(1),
                "^prog: INTERNAL ERROR - code path 99 asked for, which this processor cannot "
                "run\n$");
}

}  // namespace
