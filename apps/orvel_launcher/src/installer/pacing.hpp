#pragma once
// The fixed pauses between install steps (they let each step's text be read) and the network limits of the
// download, as one value the worker passes on. Tests replace the pause to record it instead of sleeping.

#include <chrono>
#include <functional>
#include <thread>

#include "catalog/download_core.hpp"

namespace orvl::installer {

struct InstallPacing {
  std::function<void(std::chrono::milliseconds)> pause;  // empty: the worker thread sleeps
  catalog::NetLimits limits;                              // for the artifact download

  void wait(std::chrono::milliseconds duration) const {
    if (pause) pause(duration);
    else std::this_thread::sleep_for(duration);
  }
};

}  // namespace orvl::installer
