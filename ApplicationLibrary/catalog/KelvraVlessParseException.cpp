/*
 * Hands the refusal text to the Error base, where message() reads it.
 */
#include "ApplicationLibrary/catalog/KelvraVlessParseException.h"

namespace kelvra {

KelvraVlessParseException::KelvraVlessParseException(QString message) : Error(std::move(message)) {}

} // namespace kelvra
