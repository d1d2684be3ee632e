#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_buffer.h"
#include "platform/posix/descriptors.h"
#include "window/gtk/channel_protocol.h"

namespace zq::gtkchannel {

struct Message {
  Kind kind{};
  std::uint32_t flags = 0;
  TextBuffer payload;
};

// Where a connection stands. Each message is a header, then its payload; an
// invoke text may come as several parts, each a message of its own.
enum class Stage {
  Unproven,    // connected: only a Hello that carries the token may come
  Open,        // proved: any message may begin
  Assembling,  // an invoke text's parts are arriving: only its parts and its end may come
  Refusing,    // an invoke text was refused (too long, or no memory for it): its
               // parts are read and dropped, and its call is answered without a text
  Ended,       // the connection is gone
};

// Which part of the current message the next bytes belong to.
enum class Reading { Header, Payload };

// One page process's connection, after it proved itself with the token.
struct Connection {
  posix::Fd fd;  // nothing once the connection has ended
  Stage stage = Stage::Unproven;
  Reading reading = Reading::Header;
  std::deque<Message> inbox;     // messages not taken yet, in arrival order
  std::deque<Message> deferred;  // invoke calls held back until the host is idle
  // The header in progress, and how much of it has arrived.
  unsigned char head[kHeaderSize]{};
  std::size_t headFill = 0;
  // The message in progress. While assembling, its payload holds the parts
  // of the invoke text so far; while refusing, `skipLeft` bytes of the
  // current part remain to be dropped.
  Message pending;
  std::size_t payloadFill = 0;
  std::uint64_t skipLeft = 0;
  // The largest invoke text's buffer, back from its call and kept for the
  // next one: a large text then lands in memory that is already warm.
  TextBuffer spare;
  // The main frame's document in this process as the page's side last
  // reported it: its number (0 before the first) and the URL it was made with.
  std::uint32_t document = 0;
  std::string documentUrl;
  unsigned sourceId = 0;

  bool ended() const { return stage == Stage::Ended; }
};

// The host's end: a listening socket in a private folder that only the page
// processes started by this host can find (its path and a random token reach
// them through the engine's start-up data), and the connections they open.
// Everything runs on the window's thread, driven by its main loop.
class HostChannel {
 public:
  struct Callbacks {
    // New messages stand in the connection's inbox.
    std::function<void(const std::shared_ptr<Connection>&)> messages;
    // The main frame of that process has a new document (in the
    // connection's `document` and `documentUrl`).
    std::function<void(const std::shared_ptr<Connection>&)> document;
    // The connection ended.
    std::function<void(const std::shared_ptr<Connection>&)> closed;
  };

  // Creates the folder and the listening socket; nothing and `error` on
  // failure. Invoke texts longer than `largestText` bytes are refused.
  static std::unique_ptr<HostChannel> open(Callbacks callbacks, std::string& error,
                                           std::uint64_t largestText = kMaxPayload);
  ~HostChannel();
  HostChannel(const HostChannel&) = delete;
  HostChannel& operator=(const HostChannel&) = delete;

  const std::string& folder() const { return folder_; }
  const std::string& socketPath() const { return socketPath_; }
  const std::string& token() const { return token_; }

  // Sends one message, reading what arrives meanwhile into the inbox (never
  // dispatching it), so that two large messages crossing cannot block both
  // ends. False when the connection is gone.
  bool send(Connection& connection, Kind kind, std::uint32_t flags, std::string_view a,
            std::string_view b = {}, std::string_view c = {});

  // The connections that proved themselves and have not ended.
  std::vector<std::shared_ptr<Connection>> connections() const;

  // Gives a large payload's buffer back to its connection for reuse.
  static void recycle(Connection& connection, TextBuffer&& payload);

  // Reads what is available; false once the connection has ended.
  bool readAvailable(const std::shared_ptr<Connection>& connection);

 private:
  HostChannel() = default;
  static int onListen(int fd, unsigned condition, void* self);
  static int onConnection(int fd, unsigned condition, void* self);
  void accept();
  bool mayBegin(Stage stage, const Header& header) const;
  void drop(const std::shared_ptr<Connection>& connection);
  // Starts refusing the invoke text that `header` continues or begins.
  void refuse(Connection& connection, const Header& header);
  // Reads and drops what is left of a refused text's message; false once
  // the connection has ended.
  bool skip(const std::shared_ptr<Connection>& connection);
  std::shared_ptr<Connection> find(int fd) const;

  Callbacks callbacks_;
  std::string folder_;
  std::string socketPath_;
  std::string token_;
  std::uint64_t largestText_ = kMaxPayload;
  posix::Fd listenFd_;
  unsigned listenSource_ = 0;
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace zq::gtkchannel
