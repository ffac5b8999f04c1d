#pragma once
// How long the simulated camera's tests wait for something that is bound to happen: the next
// bytes, a close, a server coming up. Generous on purpose: a wait ends as soon as the thing
// happens, so only a camera that really failed uses it all, and a loaded machine never does.

namespace camsim::test {

inline constexpr int kPatienceMs = 10000;

}  // namespace camsim::test
