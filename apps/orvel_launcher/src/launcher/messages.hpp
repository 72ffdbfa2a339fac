#pragma once
// What the UI thread does with the worker's news: catalog and device snapshots, delivered pictures,
// progress and job results.

#include <cstddef>

#include "common/protocol.hpp"
#include "launcher/app.hpp"

namespace orvl::launcher {

// A drain pass applies at most this many messages, so a burst of progress reports cannot hold off the
// next frame; the rest wait for the next pass.
inline constexpr std::size_t kMaxMessagesPerPass = 4096;

enum class MessageOutcome : uint8_t {
  Applied,  // the state took the news: the pass redraws
  EndPass,  // the standalone wizard handed over after its install: the pass ends at once, without a redraw
};

MessageOutcome apply_worker_message(LauncherApp& app, WorkerMessage message);

struct DrainResult {
  std::size_t applied = 0;  // messages applied that count as news
  bool ended = false;       // a message ended the pass early
};

// Takes messages from msg_rx without blocking and applies them in arrival order, until the channel is
// empty, `limit` messages were applied, or one ends the pass.
DrainResult drain_worker_messages(LauncherApp& app, std::size_t limit = kMaxMessagesPerPass);

}  // namespace orvl::launcher
