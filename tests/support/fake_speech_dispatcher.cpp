/*
 * A one-thread fake of the speech-dispatcher socket protocol. The constructor binds and listens on
 * a Unix socket, then starts a worker that accepts one client at a time. The worker converses with
 * that client until it disconnects, quits or the fake is stopped. Converse splits the input into
 * CR LF lines, answers each command, and passes the ones of interest to Record, which appends
 * under the mutex. Tests read that list from their own thread with Heard, or poll it with WaitFor.
 * The destructor sets stop_, which both loops check at least every 100 ms, then joins the worker.
 */
#include "tests/support/fake_speech_dispatcher.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

namespace gp58::testing {

namespace {

// Waits up to a tenth of a second for the descriptor to be readable.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  // The 100 ms timeout bounds how long a loop goes without checking stop_. A poll error counts as
  // not readable.
  return ::poll(&p, 1, 100) > 0;
}

}  // namespace

FakeSpeechDispatcher::FakeSpeechDispatcher(const std::filesystem::path& socketPath) {
  sockaddr_un address{};
  // If the path does not fit in sun_path, the fake stays unbound with listener_ at -1 and starts
  // no thread.
  if (socketPath.string().size() >= sizeof(address.sun_path)) return;
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  address.sun_family = AF_UNIX;
  // At most size − 1 bytes are copied, and the {} initialisation leaves the last byte zero.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
  bound_ = listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
           ::listen(listener_, 4) == 0;
  // The worker starts only after listener_ and bound_ are set, since Serve reads listener_.
  if (bound_) worker_ = std::thread([this] { Serve(); });
}

FakeSpeechDispatcher::~FakeSpeechDispatcher() {
  // The worker is joined before the listener is closed, so Serve never polls a closed descriptor.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  if (listener_ >= 0) ::close(listener_);
}

std::vector<std::string> FakeSpeechDispatcher::Heard() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heard_;
}

bool FakeSpeechDispatcher::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                                   std::chrono::milliseconds limit) const {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Heard returns a copy taken under the lock, so `done` runs without holding the mutex. The
  // predicate is checked before the clock, so a list that becomes satisfied just at the limit
  // still counts.
  while (!done(Heard())) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void FakeSpeechDispatcher::Record(std::string what) {
  std::lock_guard<std::mutex> lock(mutex_);
  heard_.push_back(std::move(what));
}

void FakeSpeechDispatcher::Serve() {
  while (!stop_) {
    if (!Readable(listener_)) continue;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Clients are served one after another: a second connection waits in the listen backlog until
    // this one ends.
    Converse(client);
    ::close(client);
  }
}

// Commands are lines ended by CR LF; SPEAK is answered 230, then the text
// follows line by line up to a line holding one dot (a text line that
// starts with a dot comes with a second one), answered 225 with the
// message's number. Every other command is answered 2xx OK.
void FakeSpeechDispatcher::Converse(int client) {
  std::string buffer;
  // Texts are recorded as TEXT until a SET SELF PRIORITY command changes it.
  std::string priority = "TEXT";
  bool receiving = false;
  std::string text;
  const auto reply = [client](const std::string& answer) {
    return ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(answer.size());
  };
  int messages = 0;
  while (!stop_) {
    if (!Readable(client)) continue;
    char chunk[4096];
    const ssize_t got = ::recv(client, chunk, sizeof(chunk), 0);
    // A return of 0 means the client closed; any error also ends the conversation.
    if (got <= 0) return;
    buffer.append(chunk, static_cast<size_t>(got));
    // One recv may hold several lines or only part of one. An unfinished line stays in buffer for
    // the next chunk.
    for (size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
      std::string line = buffer.substr(0, end);
      buffer.erase(0, end + 2);
      if (receiving) {
        if (line == ".") {
          receiving = false;
          // Only the final newline is dropped. For example, the lines "First line" and "last line"
          // become "First line\nlast line".
          if (!text.empty() && text.back() == '\n') text.pop_back();
          Record(priority + ":" + text);
          ++messages;
          if (!reply("225-" + std::to_string(messages) + "\r\n225 OK MESSAGE QUEUED\r\n")) return;
        } else {
          // Undoes dot-stuffing: a received "..x" is stored as ".x".
          if (line.rfind("..", 0) == 0) line.erase(0, 1);
          text += line + "\n";
        }
        continue;
      }
      std::string upper = line;
      // Commands are matched on an upper-cased copy, while line keeps the original case for the
      // language tag.
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper == "SPEAK") {
        receiving = true;
        text.clear();
        if (!reply("230 OK RECEIVING DATA\r\n")) return;
      } else if (upper == "QUIT") {
        // The goodbye is sent whatever its result, and the conversation ends.
        reply("231 HAPPY HACKING\r\n");
        return;
      } else {
        // Both prefixes are 18 characters long. The priority comes from the upper-cased copy, so
        // "message" is stored as "MESSAGE", while the language comes from line, so "hu" stays
        // lower-case.
        if (upper.rfind("SET SELF PRIORITY ", 0) == 0) priority = upper.substr(18);
        if (upper.rfind("SET SELF LANGUAGE ", 0) == 0) Record("language:" + line.substr(18));
        if (upper.rfind("CANCEL", 0) == 0) Record("cancel");
        if (!reply("200 OK\r\n")) return;
      }
    }
  }
}

}  // namespace gp58::testing
