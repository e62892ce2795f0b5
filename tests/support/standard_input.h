#pragma once
// This process's standard input replaced, for the console's tests: by a terminal the test types
// keys into (a pseudo-terminal on POSIX, the console's input buffer on Windows) or by a pipe.
// Every platform difference of those tests is here. Free of GoogleTest; failures throw
// std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qd5::test_support {

enum class InputKind { terminal, pipe };

// Whether this process can have a terminal for standard input: always on POSIX; on Windows only
// with a console, which wine gives a program started from a terminal but not one started by ctest.
bool terminal_available();

class ReplacedStandardInput {
  public:
    explicit ReplacedStandardInput(InputKind kind);
    ~ReplacedStandardInput();
    ReplacedStandardInput(const ReplacedStandardInput&) = delete;
    ReplacedStandardInput& operator=(const ReplacedStandardInput&) = delete;

    // `text` typed as keys, or written into the pipe; returns once standard input holds it.
    void type(std::string_view text);
    // What standard input holds unread: bytes, or a console's input events.
    std::size_t pending() const;

  private:
    InputKind kind_;
    std::intptr_t saved_ = -1;   // standard input before
    std::intptr_t reader_ = -1;  // standard input now
    std::intptr_t writer_ = -1;  // a pseudo-terminal's or pipe's other end; unused for a console
};

}  // namespace qd5::test_support
