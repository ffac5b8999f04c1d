// Runs a fuzz target without libFuzzer: seeded random inputs of many sizes, plus byte-level
// mutations of earlier inputs, plus the files named on the command line and the files of the
// folders named there (a target's seed corpus). Deterministic, so a failure reproduces with the
// same --seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    long runs = 10000;
    unsigned seed = 1;
    std::vector<std::vector<uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::atol(argv[i] + 7);
        else if (std::strncmp(argv[i], "--seed=", 7) == 0)
            seed = static_cast<unsigned>(std::atol(argv[i] + 7));
        else if (std::filesystem::is_directory(argv[i]))
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                corpus.push_back(ReadFile(entry.path()));
        else
            corpus.push_back(ReadFile(argv[i]));
    }
    for (const auto& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());

    std::mt19937 rng(seed);
    std::vector<uint8_t> last;
    for (long run = 0; run < runs; ++run) {
        std::vector<uint8_t> input;
        if (!last.empty() && rng() % 2 == 0) {
            input = last;
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && !input.empty(); ++e)
                input[rng() % input.size()] = static_cast<uint8_t>(rng());
            if (rng() % 4 == 0)
                input.resize(rng() % (input.size() + 64));
        } else {
            static const size_t sizes[] = {0, 1, 7, 8, 12, 16, 17, 32, 64, 256, 4096, 20000};
            input.resize(sizes[rng() % std::size(sizes)] + rng() % 16);
            // Small values make lengths and counts that fit; large ones make hostile ones.
            const bool small = rng() % 2 == 0;
            for (auto& b : input)
                b = static_cast<uint8_t>(small ? rng() % 4 : rng());
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        last = std::move(input);
    }
    std::printf("fuzz replay: %zu corpus inputs, %ld runs, seed %u, no crash\n", corpus.size(), runs, seed);
    return 0;
}
