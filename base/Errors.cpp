/*
 * Raises the overflow Error for checked 32-bit sums and differences, and turns any exception into
 * the text a user is shown. A full stop is added only where UserMessageText calls for one.
 */
#include "base/Errors.h"

#include <limits>
#include <new>

namespace corvantis {

void ThrowIntegerOverflow() { throw Error(std::string(kIntegerOverflowMessage)); }

std::int32_t CheckedAdd(std::int32_t a, std::int32_t b) {
    std::int32_t sum;
    if (__builtin_add_overflow(a, b, &sum)) ThrowIntegerOverflow();
    return sum;
}

std::int32_t CheckedSub(std::int32_t a, std::int32_t b) {
    std::int32_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) ThrowIntegerOverflow();
    return difference;
}

std::string CurrentExceptionMessage() {
    try {
        // Rethrows the exception being handled. bad_alloc is caught before std::exception, which
        // it derives from, so it reads "Out of memory" rather than the library's what() text.
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

std::string ExceptionMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return CurrentExceptionMessage();
    }
}

std::string UserMessageText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

}  // namespace corvantis
