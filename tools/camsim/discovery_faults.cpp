/*
 * Turns one discovery reply frame into the frames actually sent under ControlFaults, and names
 * each fault it applied. Silent wins over refuse, and both send nothing; otherwise garbage can
 * combine with a cut or a split.
 */
#include "discovery_faults.h"

#include <algorithm>

namespace camsim {

namespace {

// Copies the bytes and zero-pads them to 60; longer frames stay as they are.
std::vector<uint8_t> Padded(std::span<const uint8_t> bytes)
{
    std::vector<uint8_t> frame(bytes.begin(), bytes.end());
    if (frame.size() < kEthernetMinimumFrame)
        frame.resize(kEthernetMinimumFrame, 0);
    return frame;
}

}  // namespace

DiscoveryAnswer ShapeDiscoveryAnswer(std::span<const uint8_t> reply, const ControlFaults& faults, std::mt19937& random)
{
    DiscoveryAnswer answer;
    if (faults.silent) {
        answer.faults.push_back("withheld");
        return answer;
    }
    if (faults.refuse) {
        answer.faults.push_back("refused");
        return answer;
    }
    std::vector<uint8_t> frame(reply.begin(), reply.end());
    if (faults.garbage) {
        // The header stays true, or the client's capture filter (ethertype 0x0909) and the
        // switch would never hand the scrambled answer to the prober.
        answer.faults.push_back("garbage");
        // The min keeps a reply shorter than the header from being scrambled.
        for (size_t i = std::min(kEthernetHeaderSize, frame.size()); i < frame.size(); ++i)
            frame[i] = static_cast<uint8_t>(random());
    }
    if (faults.closeMidReply) {
        answer.faults.push_back("close mid-reply");
        // Half is rounded down: a 43-byte reply sends 21 bytes, padded to 60, and the rest never
        // goes out.
        answer.frames.push_back(Padded(std::span(frame).first(frame.size() / 2)));
        return answer;
    }
    // With no split asked for, or no payload after the header, the frame goes out whole.
    if (faults.splitReplies <= 0 || frame.size() <= kEthernetHeaderSize) {
        answer.frames.push_back(Padded(frame));
        return answer;
    }
    answer.faults.push_back("split");
    const std::span<const uint8_t> header = std::span(frame).first(kEthernetHeaderSize);
    const std::span<const uint8_t> payload = std::span(frame).subspan(kEthernetHeaderSize);
    const size_t piece = static_cast<size_t>(faults.splitReplies);
    // Each piece repeats the header. A 30-byte payload split by 8 goes out as pieces of 8, 8, 8
    // and 6 bytes, each padded to 60.
    for (size_t at = 0; at < payload.size(); at += piece) {
        std::vector<uint8_t> part(header.begin(), header.end());
        const auto bytes = payload.subspan(at, std::min(piece, payload.size() - at));
        part.insert(part.end(), bytes.begin(), bytes.end());
        answer.frames.push_back(Padded(part));
    }
    return answer;
}

}  // namespace camsim
