#pragma once
// Errors of the core. Every failure a user can see is an Error whose what()
// is the message exactly as the user is meant to read it (before the final
// "." that UserMessageText adds).

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvantis {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kIntegerOverflowMessage = "Integer overflow";

// Raised where signed 32-bit arithmetic that the program checks would overflow.
[[noreturn]] void ThrowIntegerOverflow();

// Checked signed 32-bit arithmetic; throws Error("Integer overflow").
std::int32_t CheckedAdd(std::int32_t a, std::int32_t b);
std::int32_t CheckedSub(std::int32_t a, std::int32_t b);

// The message of the exception being handled, for every front end alike:
// what() of a standard exception, "Out of memory" for a failed allocation,
// "Unknown error" for anything else. Only inside a catch block.
std::string CurrentExceptionMessage();

// The same for a stored exception.
std::string ExceptionMessage(std::exception_ptr error);

// The text shown for an error message: a "." is appended when the message is
// not empty and its last character's code is greater than that of ".".
std::string UserMessageText(std::string_view message);

}  // namespace corvantis
