#pragma once

#include <exception>
#include <string>
#include <utility>

namespace wexla {

// A broken precondition ends the whole call: the core throws this one type,
// carrying the abort text, and the binding layer turns it into its fatal-error
// exception. Ordinary input errors are std::expected values instead.
class FatalError : public std::exception {
public:
    explicit FatalError(std::string message) : message_(std::move(message)) {}

    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

[[noreturn]] inline void fatal(std::string message) { throw FatalError(std::move(message)); }

}  // namespace wexla
