// SPDX-License-Identifier: MIT
#include "fcompare/failure.hpp"

namespace fcompare {

Failure failure_here(int code) { return {code, __builtin_return_address(0)}; }

}  // namespace fcompare
