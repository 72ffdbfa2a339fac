#include "orvl/platform/file_faults.hpp"

#include <atomic>

namespace orvl::platform {
namespace {

// The rule in force; only a FileFaults value sets it, and it puts the previous one back when it goes.
std::atomic<const FileFaultRule*> active_rule{nullptr};

}  // namespace

FileFaults::FileFaults(FileFaultRule rule)
    : rule_(std::move(rule)), previous_(active_rule.exchange(&rule_, std::memory_order_acq_rel)) {}

FileFaults::~FileFaults() { active_rule.store(previous_, std::memory_order_release); }

int injected_file_fault(FileOp op, const std::filesystem::path& path) {
  const FileFaultRule* rule = active_rule.load(std::memory_order_acquire);
  return rule != nullptr && *rule ? (*rule)(op, path) : 0;
}

}  // namespace orvl::platform
