#pragma once
// What this process prints while a function runs, for the tests of the player's messages in the
// test process: the console writes to the standard streams' descriptors (handles on Windows),
// so those are pointed at files for the while. Free of GoogleTest; failures throw
// std::runtime_error.

#include <functional>
#include <string>

namespace qd5::test_support {

struct Printed {
    std::string output;  // standard output, byte for byte
    std::string errors;  // standard error, byte for byte
};

Printed printed_by(const std::function<void()>& print);

}  // namespace qd5::test_support
