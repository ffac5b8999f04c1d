#pragma once
// A visitor made of lambdas, one per alternative: std::visit(Overloaded{...}, event).

namespace lv {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace lv
