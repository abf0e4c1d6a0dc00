// The row fill and the byte packing alone, in samples per second, for each
// ramp and each code path this processor has.
#include <benchmark/benchmark.h>

#include <vector>

#include "ramp.h"
#include "tavro_internal.h"

namespace {

constexpr uint32_t WIDTH = 20000;

// Rows of the ramp filled one after another; raw: as the raster's bytes
// (the rectangle and the ellipse), otherwise as samples.
void fillRows(benchmark::State& state, RampKind kind, uint32_t maxval, CpuPath path, bool raw) {
    if (!pm_pathavailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    RampRequest request = {kind, WIDTH, WIDTH, maxval};
    RampRows rows;
    rampBeginRows(&request, &rows);
    std::vector<gray> samples(WIDTH);
    std::vector<unsigned char> bytes(2 * WIDTH);
    uint32_t row = 0;
    for (auto _ : state) {
        if (raw) {
            rampFillRawRow(&rows, row, bytes.data(), path);
            benchmark::DoNotOptimize(bytes.data());
        } else {
            rampFillRow(&rows, row, samples.data(), path);
            benchmark::DoNotOptimize(samples.data());
        }
        benchmark::ClobberMemory();
        row = row + 1 == WIDTH ? 0 : row + 1;
    }
    state.SetItemsProcessed(state.iterations() * WIDTH);
    rampEndRows(&rows);
}

void packRows(benchmark::State& state, uint32_t maxval, CpuPath path) {
    if (!pm_pathavailable(path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    std::vector<gray> samples(WIDTH);
    for (uint32_t i = 0; i < WIDTH; ++i)
        samples[i] = i % (maxval + 1);
    std::vector<unsigned char> bytes(2 * WIDTH);
    for (auto _ : state) {
        pgm_packrow(samples.data(), WIDTH, maxval, bytes.data(), path);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * WIDTH);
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
                benchmark::RegisterBenchmark(name.c_str(), fillRows, kind, maxval, path, false);
                if (kind == RAMP_RECTANGLE || kind == RAMP_ELLIPSE)
                    benchmark::RegisterBenchmark(("fillraw" + name.substr(4)).c_str(), fillRows,
                                                 kind, maxval, path, true);
            }
            std::string name = "pack/" + std::to_string(maxval) + "/" + pathName(path);
            benchmark::RegisterBenchmark(name.c_str(), packRows, maxval, path);
        }
    }
    return 0;
}

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
