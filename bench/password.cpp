// Cost of the remembered-password digest: the work factor should keep one digest at about
// 0.3 to 0.5 s, slow for guessing yet quick enough for a sign-in.
#include "password_memory.h"

#include <benchmark/benchmark.h>

static void rememberedPasswordDigest(benchmark::State &state)
{
    const QString salt = PasswordMemory::newSalt();
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordMemory::digest(salt, QStringLiteral("doctor@clinic.test"),
                                                        QStringLiteral("a long enough password")));
}
BENCHMARK(rememberedPasswordDigest)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
