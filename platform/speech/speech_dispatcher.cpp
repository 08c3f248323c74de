#include "platform/speech/speech_dispatcher.h"

#include <libspeechd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace gp58::speech {

namespace {

// The connection lives on the worker thread: speech-dispatcher answers each
// command over its socket, and starting the service can take a second, so
// the window's frames never wait for either. Saying something new cancels
// what is spoken and what waits, so only the newest request is kept.
class SpeechDispatcherSink : public SpeechSink {
 public:
  SpeechDispatcherSink(std::function<std::string()> language, std::function<void(const std::string&)> report)
      : language_(std::move(language)), report_(std::move(report)), worker_([this] { Work(); }) {}

  ~SpeechDispatcherSink() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_.notify_one();
    worker_.join();
  }

  void Say(const std::string& text, Utterance kind) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failed_) return;
      pending_ = Request{true, text, kind};
    }
    wake_.notify_one();
  }

  void Stop() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (failed_) return;
      pending_ = Request{false, {}, Utterance::Announcement};
    }
    wake_.notify_one();
  }

  std::optional<std::string> Problem() const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return problem_;
  }

 private:
  struct Request {
    bool say;  // false: stop
    std::string text;
    Utterance kind;
  };

  void Work() {
    SPDConnection* connection = Connect();
    while (connection != nullptr) {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return closing_ || pending_.has_value(); });
      if (closing_) break;
      const Request request = std::move(*pending_);
      pending_.reset();
      lock.unlock();
      spd_cancel(connection);
      if (request.say) {
        spd_say(connection, request.kind == Utterance::Announcement ? SPD_MESSAGE : SPD_TEXT, request.text.c_str());
      }
    }
    if (connection != nullptr) spd_close(connection);
  }

  SPDConnection* Connect() {
    char* error = nullptr;
    // The address from SPEECHD_ADDRESS, or the user's own socket.
    SPDConnection* connection = spd_open2("gp58", "reader", nullptr, SPD_MODE_SINGLE, nullptr, 1, &error);
    if (connection == nullptr) {
      std::string why = error != nullptr ? error : "no reason given";
      std::free(error);
      // One line: libspeechd's reason may run over several, and ends with
      // the daemon's own (often empty) reason after a colon.
      for (char& c : why) {
        if (c == '\n' || c == '\r') c = ' ';
      }
      if (why.rfind("Error: ", 0) == 0) why.erase(0, 7);
      while (!why.empty() && (why.back() == '.' || why.back() == ' ' || why.back() == ':')) why.pop_back();
      const std::string line = "no speech: speech-dispatcher is not running and could not be started (" + why + ")";
      {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        problem_ = line;
        pending_.reset();
      }
      if (report_) report_(line);
      return nullptr;
    }
    std::free(error);
    if (language_) spd_set_language(connection, language_().c_str());
    return connection;
  }

  const std::function<std::string()> language_;
  const std::function<void(const std::string&)> report_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> pending_;
  std::optional<std::string> problem_;
  bool failed_ = false;
  bool closing_ = false;
  std::thread worker_;  // last: started once everything above is there
};

}  // namespace

std::unique_ptr<SpeechSink> OpenSpeechDispatcher(std::function<std::string()> language,
                                                 std::function<void(const std::string&)> report) {
  return std::make_unique<SpeechDispatcherSink>(std::move(language), std::move(report));
}

}  // namespace gp58::speech
