/*
 * Scripts the world that the mirror loop sees. FakePlatform and every FakeProcess it spawns share
 * one FakeWorld: tests change it to make a spawn fail, show or destroy a window, or end a process,
 * and then read back what was spawned, killed, waited for, embedded, placed and clipped, in call
 * order. Every helper and override locks the world's single mutex, so the mirror's own thread and
 * the test thread can use it at the same time. Pids are handed out from 100 upward, one for each
 * spawn that succeeds.
 */
#pragma once
// A scripted world for the mirror loop: processes that run until told to exit, windows that appear when a
// test says so, and a record of every kill, wait, embed and place.
#include <map>
#include <mutex>
#include <vector>

#include "mirror/mirror.hpp"

namespace orvl::mirror::testing {

struct FakeWorld {
  std::mutex mutex;
  // The next pid to hand out; last_pid is only meaningful after at least one spawn has succeeded.
  uint32_t next_pid = 100;
  std::vector<platform::Command> spawned;
  bool spawn_fails = false;
  // A pid with no entry reads as not exited, because operator[] inserts false.
  std::map<uint32_t, bool> exited;   // by pid
  std::vector<uint32_t> killed;      // pids, in order
  std::vector<uint32_t> waited;
  struct Win {
    std::string title;
    uint32_t pid;
    bool alive = true;
  };
  // Keyed by handle; a destroyed window stays in the map with alive false, so find_window and
  // is_window both pass over it.
  std::map<WindowHandle, Win> windows;
  std::vector<std::pair<WindowHandle, WindowHandle>> embeds;  // child, parent
  std::vector<std::pair<WindowHandle, EmbedRect>> places;
  std::vector<WindowHandle> clipped;

  // Returns next_pid minus one, which is the pid of the latest successful spawn.
  uint32_t last_pid() {
    std::lock_guard l(mutex);
    return next_pid - 1;
  }
  void show_window(WindowHandle w, const std::string& title, uint32_t pid) {
    std::lock_guard l(mutex);
    windows[w] = {title, pid, true};
  }
  // On an unknown handle, operator[] inserts an entry that is already dead.
  void destroy_window(WindowHandle w) {
    std::lock_guard l(mutex);
    windows[w].alive = false;
  }
  void exit_process(uint32_t pid) {
    std::lock_guard l(mutex);
    exited[pid] = true;
  }
  size_t spawn_count() {
    std::lock_guard l(mutex);
    return spawned.size();
  }
  size_t place_count() {
    std::lock_guard l(mutex);
    return places.size();
  }
};

class FakeProcess final : public MirrorProcess {
 public:
  FakeProcess(std::shared_ptr<FakeWorld> world, uint32_t pid) : world_(std::move(world)), pid_(pid) {}
  uint32_t pid() const override { return pid_; }
  bool exited() override {
    std::lock_guard l(world_->mutex);
    // Once an exit has been seen it stays seen for this process, even if the world's flag is reset
    // later.
    collected_ = collected_ || world_->exited[pid_];
    return collected_;
  }
  void kill() override {
    std::lock_guard l(world_->mutex);
    if (collected_) return;  // as the process layer does: a collected pid is never signalled
    // Recording the kill also marks the pid exited, so the next exited() call reports the process
    // as gone.
    world_->killed.push_back(pid_);
    world_->exited[pid_] = true;
  }
  // A waited process counts as collected, so any later kill records nothing.
  void wait() override {
    std::lock_guard l(world_->mutex);
    world_->waited.push_back(pid_);
    collected_ = true;
  }

 private:
  std::shared_ptr<FakeWorld> world_;
  uint32_t pid_;
  bool collected_ = false;
};

class FakePlatform final : public MirrorPlatform {
 public:
  explicit FakePlatform(std::shared_ptr<FakeWorld> world) : world_(std::move(world)) {}
  // The command is recorded before the failure check, so spawn_count also counts failed attempts;
  // only a spawn that succeeds uses up a pid.
  std::expected<std::unique_ptr<MirrorProcess>, std::string> spawn(const platform::Command& c) override {
    std::lock_guard l(world_->mutex);
    world_->spawned.push_back(c);
    if (world_->spawn_fails) return std::unexpected("no such program");
    return std::make_unique<FakeProcess>(world_, world_->next_pid++);
  }
  // Returns the first live window, in handle order, that matches both title and pid, or 0 if none
  // does; a window with the same title from another pid is never returned.
  WindowHandle find_window(const std::string& title, uint32_t pid) override {
    std::lock_guard l(world_->mutex);
    for (auto& [h, w] : world_->windows)
      if (w.alive && w.title == title && w.pid == pid) return h;
    return 0;
  }
  bool is_window(WindowHandle h) override {
    std::lock_guard l(world_->mutex);
    auto it = world_->windows.find(h);
    return it != world_->windows.end() && it->second.alive;
  }
  void embed(WindowHandle child, WindowHandle parent) override {
    std::lock_guard l(world_->mutex);
    world_->embeds.emplace_back(child, parent);
  }
  // A copy of the rectangle is stored, so tests can compare it later.
  void place(WindowHandle w, const EmbedRect& r) override {
    std::lock_guard l(world_->mutex);
    world_->places.emplace_back(w, r);
  }
  void clip_children(WindowHandle main) override {
    std::lock_guard l(world_->mutex);
    world_->clipped.push_back(main);
  }

 private:
  std::shared_ptr<FakeWorld> world_;
};

}  // namespace orvl::mirror::testing
