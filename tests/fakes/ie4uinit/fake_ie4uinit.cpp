// Stand-in for ie4uinit.exe: refreshing the shell's icons means nothing here, so it only logs the call.

#include "fake_call_log.hpp"

int main() {
  orvl::fakes::log_call("ie4uinit.exe", orvl::fakes::arguments());
  return 0;
}
