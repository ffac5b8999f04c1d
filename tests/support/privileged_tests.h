#pragma once
// Tests that need what only root has here (network namespaces, veth pairs, raw sockets, mounts,
// the capture library on them) skip themselves elsewhere. Where they must run, as in CI (root,
// LV_REQUIRE_PRIVILEGED_TESTS=1), the same lack fails the test instead, saying what was missing:
// a machine that quietly lost its namespaces would otherwise pass with half the tests skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace lv::test {

inline bool PrivilegedTestsRequired()
{
    const char* required = std::getenv("LV_REQUIRE_PRIVILEGED_TESTS");
    return required && std::string(required) == "1";
}

}  // namespace lv::test

// Skips the test (or fails it, when privileged tests are required) if `missing`, the text of
// what this machine lacks, is not empty. Use in the test's body: the skip returns from it.
#define LV_SKIP_UNLESS_PRIVILEGED(missing)                                                           \
    do {                                                                                             \
        if (const std::string lv_missing_ = (missing); !lv_missing_.empty()) {                       \
            if (::lv::test::PrivilegedTestsRequired())                                               \
                GTEST_FAIL() << "LV_REQUIRE_PRIVILEGED_TESTS=1, but this test cannot run: " << lv_missing_; \
            GTEST_SKIP() << lv_missing_;                                                             \
        }                                                                                            \
    } while (0)
