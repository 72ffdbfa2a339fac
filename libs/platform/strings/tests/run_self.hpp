#pragma once
// Runs this test program again with the given arguments after its name and waits for it: the exit status,
// or -1 when it could not be started.

#include <string>
#include <vector>

namespace orvl::platform::testing {

int run_self(const std::vector<std::string>& args);

}  // namespace orvl::platform::testing
