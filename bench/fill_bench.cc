// The rows the program makes, alone: rampFillPart of whole rows for each ramp and depth
// on each code path this processor has, in samples per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cpupath.h"
#include "ramp.h"

namespace {

// Serves as height too. It is below TABLE_WIDTH, so the mirrored ramps are filled from their
// column table. For -lr the divisor is 19999: at maxval 255 that is at least 4 * 255, so
// fillLinear fills runs, while at 65535 it steps column by column.
constexpr uint32_t WIDTH = 20000;

// Rows of the ramp filled one after another, as the raster's bytes.
void fillRows(benchmark::State& state, RampKind kind, uint32_t maxval, CpuPath path) {
    // Has to come before pm_usepath, as ALL_PATHS may list a path this processor lacks; the
    // benchmark is then reported as skipped.
    if (!pm_pathavailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    pm_usepath(path);
    RampRequest request = {kind, WIDTH, WIDTH, maxval};
    RampRows rows;
    rampBeginRows(&request, &rows);
    // One row of the raster: 20000 bytes at maxval 255, 40000 at 65535.
    std::vector<unsigned char> bytes(WIDTH * pgm_samplebytes(maxval));
    uint32_t row = 0;
    for (auto _ : state) {
        rampFillPart(&rows, row, 0, WIDTH, bytes.data());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
        // Wraps after row 19999, since a row must stay below the request's height.
        row = row + 1 == WIDTH ? 0 : row + 1;
    }
    // Counts samples, not bytes, so both depths compare directly.
    state.SetItemsProcessed(state.iterations() * WIDTH);
    rampEndRows(&rows);
}

const char* pathName(CpuPath path) {
    switch (path) {
    case PATH_BASELINE:
        return "baseline";
#ifdef TAVRO_X86_PATHS
    case PATH_AVX2:
        return "avx2";
    case PATH_AVX512:
        return "avx512";
#endif
    }
    return "?";
}

const char* kindName(RampKind kind) {
    switch (kind) {
    case RAMP_LEFT_RIGHT:
        return "lr";
    case RAMP_TOP_BOTTOM:
        return "tb";
    case RAMP_RECTANGLE:
        return "rectangle";
    case RAMP_ELLIPSE:
        return "ellipse";
    }
    return "?";
}

int registerAll() {
    for (CpuPath path : ALL_PATHS) {
        for (uint32_t maxval : {255u, 65535u}) {
            for (RampKind kind : {RAMP_LEFT_RIGHT, RAMP_TOP_BOTTOM, RAMP_RECTANGLE, RAMP_ELLIPSE}) {
                std::string name = std::string("fill/") + kindName(kind) + "/" +
                                   std::to_string(maxval) + "/" + pathName(path);
                benchmark::RegisterBenchmark(name.c_str(), fillRows, kind, maxval, path);
            }
        }
    }
    return 0;
}

// Initialised before main runs, so the benchmarks are registered by the time BENCHMARK_MAIN looks
// for them.
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
