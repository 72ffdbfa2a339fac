#pragma once
// The one way the end-to-end tests wait: poll a condition until it holds or a time limit has passed.

#include <chrono>
#include <functional>
#include <thread>

namespace orvl::e2e {

// True as soon as `done` holds; false when `limit` passed first (checked once more at the end).
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

}  // namespace orvl::e2e
