#pragma once
// The outcome of an operation that can fail for a reason its caller must report: a value, or
// the reason. Callers turn reasons into the operator's messages or the tool's error lines; the
// operation itself shows nothing.

#include <utility>
#include <variant>

namespace lv {

template <class T, class Failure>
class Result {
public:
    Result(T value) : m_outcome(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_outcome(std::in_place_index<1>, failure) {}

    bool ok() const { return m_outcome.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Only when ok().
    const T& value() const { return std::get<0>(m_outcome); }
    T& value() { return std::get<0>(m_outcome); }
    const T* operator->() const { return &value(); }
    // Only when !ok().
    Failure failure() const { return std::get<1>(m_outcome); }

private:
    std::variant<T, Failure> m_outcome;
};

}  // namespace lv
