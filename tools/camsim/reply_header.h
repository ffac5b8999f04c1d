#pragma once
// What the simulated camera writes into the 8-byte header its replies begin with. The client
// never reads it, and cameras fill it as they please: some repeat the query's class and code,
// some leave zeros. The tests run against each kind to hold the client to its bytes' meaning.

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>

#include "control/protocol.h"

namespace camsim {

enum class ReplyHeader {
    kEcho,     // the query's class and code, param 0, the reply's length
    kZero,     // eight zero bytes
    kRandom,   // eight random bytes, new for every reply
};

// "echo", "zero" or "random".
std::optional<ReplyHeader> ParseReplyHeader(const std::string& text);

// Whether the camera's reply to `query` begins with a header: every reply but 0:100's, whose
// 8 bytes are its two numbers. (The 0:32 record's first 44 bytes carry nothing the client
// reads; its first 8 are taken as a header.)
bool ReplyBeginsWithHeader(const lv::ControlHeader& query);

// Puts the header of kind `kind` over the first 8 bytes of `reply`, which holds the echoed one.
void StampReplyHeader(std::span<uint8_t> reply, ReplyHeader kind, std::mt19937& random);

}  // namespace camsim
