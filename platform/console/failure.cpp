/*
 * Builds the exception with its message ready, and throws it by number.
 */
#include "platform/console/failure.h"

namespace torvek {

Failure::Failure(int number) : number_(number), text_("error " + std::to_string(number)) {}

void raise_failure(int number) { throw Failure(number); }

}  // namespace torvek
