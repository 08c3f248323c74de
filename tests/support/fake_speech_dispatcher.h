#pragma once
// A stand-in for speech-dispatcher: listens on a Unix socket, answers the
// commands its client library sends as the service does, one client at a
// time, and records what it was asked to do instead of speaking.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gp58::testing {

class FakeSpeechDispatcher {
 public:
  explicit FakeSpeechDispatcher(const std::filesystem::path& socketPath);
  ~FakeSpeechDispatcher();
  FakeSpeechDispatcher(const FakeSpeechDispatcher&) = delete;
  FakeSpeechDispatcher& operator=(const FakeSpeechDispatcher&) = delete;

  // Whether it listens (the socket could be made).
  bool bound() const { return bound_; }

  // What the clients asked for, in order: "language:TAG", "MESSAGE:text" or
  // "TEXT:text" for a text to speak (at the priority last set; the text's
  // line ends kept, the last one dropped), and "cancel".
  std::vector<std::string> Heard() const;

  // Waits until what was heard satisfies `done`, at most `limit`; whether
  // it did.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

 private:
  void Serve();
  void Converse(int client);
  void Record(std::string what);

  int listener_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> heard_;
  std::thread worker_;
};

}  // namespace gp58::testing
