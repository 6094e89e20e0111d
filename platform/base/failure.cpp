/*
 * Builds the exception with its message composed up front, then throws it.
 */
#include "platform/base/failure.h"

namespace torvek {

// text_ has to be declared after host_reason_, because it reads that member and not the moved-from
// parameter.
Failure::Failure(int number, std::string host_reason)
    : number_(number),
      host_reason_(std::move(host_reason)),
      text_("error " + std::to_string(number) + (host_reason_.empty() ? "" : ": " + host_reason_)) {}

void raise_failure(int number) { throw Failure(number); }

void raise_failure(int number, std::string host_reason) { throw Failure(number, std::move(host_reason)); }

}  // namespace torvek
