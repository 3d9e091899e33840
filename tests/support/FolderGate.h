#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fs/FolderSearch.h"
#include "fs/Listing.h"
#include "platform/win32.h"

namespace tavrel::test {

// A stand-in file system for folder searches (brask::CFolderSearch): the
// searches of one folder stop at a fixed point until the test lets them go,
// as a folder on a server that does not answer; other folders are read from
// the disk. The held folder lists `names` (files) after the first
// `heldAfter` of them, or in Open when that is 0. Its state outlives the
// gate while a search still uses it, so a worker left at the gate is safe.
class FolderGate {
 public:
  FolderGate(std::string dir, std::vector<std::string> names, std::size_t heldAfter = 0)
      : m_state(std::make_shared<State>()) {
    m_state->dir = std::move(dir);
    m_state->names = std::move(names);
    m_state->heldAfter = heldAfter;
  }
  // Lets the held searches go on.
  ~FolderGate() { Release(); }
  FolderGate(const FolderGate&) = delete;
  FolderGate& operator=(const FolderGate&) = delete;

  // What CFolderSearch::SetSource takes.
  brask::CFolderSearch::SourceMaker Maker() const {
    const std::shared_ptr<State> state = m_state;
    return [state]() -> std::unique_ptr<brask::CEntrySource> { return std::make_unique<Source>(state); };
  }
  // From now on nothing is held.
  void Release() {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->open = true;
    m_state->changed.notify_all();
  }
  // How many searches of the folder have opened it so far, and how many of
  // them wait at the gate now.
  int Opens() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->opens;
  }
  int Held() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->held;
  }

 private:
  struct State {
    std::string dir;
    std::vector<std::string> names;
    std::size_t heldAfter = 0;
    mutable std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int opens = 0;
    int held = 0;

    void Pass() {
      std::unique_lock<std::mutex> guard(lock);
      ++held;
      changed.wait(guard, [this] { return open; });
      --held;
    }
  };

  class Source final : public brask::CEntrySource {
   public:
    explicit Source(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    bool Open(const char* dir, int flags) override {
      m_held = m_state->dir == dir;
      if (!m_held) return m_listing.Open(dir, flags);
      {
        std::lock_guard<std::mutex> guard(m_state->lock);
        ++m_state->opens;
      }
      if (m_state->heldAfter == 0) m_state->Pass();
      return true;
    }
    const char* Next(std::uint32_t* attributes) override {
      if (!m_held) return m_listing.Next(attributes);
      if (m_next > 0 && m_next == m_state->heldAfter) m_state->Pass();
      if (m_next == m_state->names.size()) return nullptr;
      m_path = m_state->dir + "\\" + m_state->names[m_next++];
      *attributes = FILE_ATTRIBUTE_NORMAL;
      return m_path.c_str();
    }

   private:
    std::shared_ptr<State> m_state;
    brask::CDirectoryListing m_listing;
    bool m_held = false;
    std::size_t m_next = 0;
    std::string m_path;
  };

  std::shared_ptr<State> m_state;
};

}  // namespace tavrel::test
