/*
 * Recognises a cancellation by rethrowing the stored exception and seeing which handler catches
 * it.
 */
#include "Library/core/CancelledError.h"

namespace kelvra {

bool isCancellation(std::exception_ptr error)
{
    // Rethrowing a null pointer would be undefined behaviour.
    if (!error) {
        return false;
    }
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kelvra
