// Runs a fuzz target without libFuzzer: the files named on the command line and the files of the
// folders named there (a target's seed corpus), then a fixed number of inputs made from them.
// Most runs mutate a corpus input, or the last mutant again, so that the mutants keep the seeds'
// magic numbers and lengths and reach the parsers behind them; some splice two inputs; a few are
// plain random bytes of many sizes. There is no coverage to guide it: that is libFuzzer's job
// (scripts/fuzz.sh). Deterministic, corpus files taken in name order, so a failure reproduces
// with the same --seed.
#include <algorithm>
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

using Bytes = std::vector<uint8_t>;

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inputs grow by insertions and splices no further than this: far beyond every seed, small
// enough that a run stays cheap.
constexpr size_t kMaxSize = 64 * 1024;

class Mutator {
public:
    explicit Mutator(unsigned seed) : m_rng(seed) {}

    size_t Below(size_t n) { return n == 0 ? 0 : m_rng() % n; }
    bool OneIn(unsigned n) { return m_rng() % n == 0; }

    // Random bytes; small values make lengths and counts that fit, large ones hostile ones.
    Bytes Random()
    {
        static const size_t sizes[] = {0, 1, 7, 8, 12, 16, 17, 32, 64, 256, 4096, 20000};
        Bytes input(sizes[Below(std::size(sizes))] + Below(16));
        const bool small = OneIn(2);
        for (auto& b : input)
            b = static_cast<uint8_t>(small ? Below(4) : m_rng());
        return input;
    }

    // One to eight edits of the kinds libFuzzer makes, each keeping most of the input as it was.
    void Mutate(Bytes& input, const std::vector<Bytes>& corpus)
    {
        const int edits = 1 + static_cast<int>(Below(8));
        for (int e = 0; e < edits; ++e)
            Edit(input, corpus);
        if (input.size() > kMaxSize)
            input.resize(kMaxSize);
    }

private:
    void Edit(Bytes& in, const std::vector<Bytes>& corpus)
    {
        const size_t at = Below(in.size());
        switch (Below(9)) {
        case 0:   // a random byte
            if (!in.empty())
                in[at] = static_cast<uint8_t>(m_rng());
            break;
        case 1:   // one bit
            if (!in.empty())
                in[at] ^= static_cast<uint8_t>(1u << Below(8));
            break;
        case 2: {   // a value at the edges of a byte, a word or a length
            static const uint32_t values[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                              0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
            const uint32_t v = values[Below(std::size(values))];
            const size_t width = size_t{1} << Below(3);
            for (size_t i = 0; i < width && at + i < in.size(); ++i)
                in[at + i] = static_cast<uint8_t>(v >> (8 * i));
            break;
        }
        case 3:   // a small step up or down of one byte, as a count or length that is off by a few
            if (!in.empty())
                in[at] = static_cast<uint8_t>(in[at] + static_cast<int>(Below(9)) - 4);
            break;
        case 4: {   // bytes left out
            const size_t n = std::min(in.size() - at, 1 + Below(16));
            in.erase(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
            break;
        }
        case 5: {   // bytes put in
            const size_t n = 1 + Below(16);
            const uint8_t fill = OneIn(2) ? 0 : static_cast<uint8_t>(m_rng());
            in.insert(in.begin() + static_cast<long>(at), n, fill);
            break;
        }
        case 6: {   // a piece of the input copied over another place of it
            if (in.size() < 2)
                break;
            const size_t from = Below(in.size());
            const size_t n = std::min({in.size() - from, in.size() - at, 1 + Below(32)});
            Bytes piece(in.begin() + static_cast<long>(from), in.begin() + static_cast<long>(from + n));
            std::copy(piece.begin(), piece.end(), in.begin() + static_cast<long>(at));
            break;
        }
        case 7: {   // the tail of another corpus input spliced on
            const Bytes& other = corpus[Below(corpus.size())];
            const size_t from = Below(other.size());
            in.resize(at);
            in.insert(in.end(), other.begin() + static_cast<long>(from), other.end());
            break;
        }
        default:   // cut short
            in.resize(at);
            break;
        }
    }

    std::mt19937 m_rng;
};

}  // namespace

int main(int argc, char** argv)
{
    long runs = 10000;
    unsigned seed = 1;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::atol(argv[i] + 7);
        } else if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            seed = static_cast<unsigned>(std::atol(argv[i] + 7));
        } else if (std::filesystem::is_directory(argv[i])) {
            std::vector<std::filesystem::path> folder;
            for (const auto& entry : std::filesystem::directory_iterator(argv[i]))
                folder.push_back(entry.path());
            std::sort(folder.begin(), folder.end());
            files.insert(files.end(), folder.begin(), folder.end());
        } else {
            files.emplace_back(argv[i]);
        }
    }
    std::vector<Bytes> corpus;
    for (const auto& path : files)
        corpus.push_back(ReadFile(path));
    for (const auto& input : corpus)
        LLVMFuzzerTestOneInput(input.data(), input.size());

    Mutator mutator(seed);
    Bytes last;
    for (long run = 0; run < runs; ++run) {
        Bytes input;
        if (corpus.empty() || mutator.OneIn(8)) {
            input = mutator.Random();
        } else {
            // Mutants of mutants go deeper than one round of edits; a fresh corpus input now and
            // then keeps the chain from wandering off into bytes that no parser takes.
            input = !last.empty() && mutator.OneIn(2) ? last : corpus[mutator.Below(corpus.size())];
            mutator.Mutate(input, corpus);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        last = std::move(input);
    }
    std::printf("fuzz replay: %zu corpus inputs, %ld runs, seed %u, no crash\n", corpus.size(), runs, seed);
    return 0;
}
