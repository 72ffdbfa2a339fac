#pragma once
// The listening half the raw-socket test servers share: a socket on 127.0.0.1 with a free port, and a
// thread that accepts on it until told to stop.

#include <atomic>
#include <functional>
#include <thread>

namespace orvl::testing {

// A listening socket on 127.0.0.1; `port` gets its port. Throws when none can be had.
int listen_on_loopback(int& port);

// Accepts on `listener` in a thread of its own, handing each connection to `serve`, until `stopping`.
std::thread accept_until_stopped(int listener, const std::atomic<bool>& stopping, std::function<void(int)> serve);

}  // namespace orvl::testing
