// Samples per second of CSpeechDecoder and of spandsp's decoder on the same speech frames,
// and their ratio. Both decode 512-byte frames (1,024 samples) as the stream thread does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <spandsp.h>

#include "audio/speech_decoder.h"
#include "g726_references.h"

namespace {

constexpr int kFrameBytes = 512;

// The codes are encoded once and shared, so both benchmarks decode the same bytes.
const std::vector<uint8_t>& Codes()
{
    static const std::vector<uint8_t> codes = lv::test::SpandspEncode(lv::test::SpeechLike(1 << 17, 1));
    return codes;
}

void BM_Lumivane(benchmark::State& state)
{
    const auto& codes = Codes();
    lv::CSpeechDecoder decoder;
    std::vector<int16_t> pcm(2 * kFrameBytes);
    size_t at = 0;
    for (auto _ : state) {
        decoder.Decode(codes.data() + at, kFrameBytes, pcm.data());
        benchmark::DoNotOptimize(pcm.data());
        // The offset stays below size - 512, so each 512-byte read fits; e.g. 2,048 bytes cycle 0,
        // 512, 1,024. The codes must be longer than one frame.
        at = (at + kFrameBytes) % (codes.size() - kFrameBytes);
    }
    // Counts samples, so items_per_second is samples per second, the figure the reporter compares.
    state.SetItemsProcessed(state.iterations() * 2 * kFrameBytes);
}
BENCHMARK(BM_Lumivane);

void BM_Spandsp(benchmark::State& state)
{
    const auto& codes = Codes();
    // Uses 32 kbit/s with linear output, which is four bits per code, so a 512-byte frame gives
    // 1,024 samples like CSpeechDecoder. The state lasts across iterations and is freed after the
    // loop.
    g726_state_t* g726 = g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT);
    std::vector<int16_t> pcm(2 * kFrameBytes);
    size_t at = 0;
    for (auto _ : state) {
        g726_decode(g726, pcm.data(), codes.data() + at, kFrameBytes);
        benchmark::DoNotOptimize(pcm.data());
        at = (at + kFrameBytes) % (codes.size() - kFrameBytes);
    }
    g726_free(g726);
    state.SetItemsProcessed(state.iterations() * 2 * kFrameBytes);
}
BENCHMARK(BM_Spandsp);

// Keeps each benchmark's samples per second to print the ratio after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // Only runs named exactly like the benchmark functions count, and a later run with the
            // same name replaces the earlier rate.
            const auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                m_rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // E.g. 3.0e8 against 1.5e8 samples/s prints 2.00. Nothing is printed when either rate is
        // missing or the reference rate is zero.
        const auto ours = m_rates.find("BM_Lumivane"), reference = m_rates.find("BM_Spandsp");
        if (ours != m_rates.end() && reference != m_rates.end() && reference->second > 0)
            std::printf("samples/s ratio CSpeechDecoder / spandsp = %.2f\n", ours->second / reference->second);
    }

private:
    std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Passing the reporter keeps the usual console table and adds the ratio line after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
