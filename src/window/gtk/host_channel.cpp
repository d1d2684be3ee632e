/*
 * Takes in page processes on a Unix socket and turns their byte streams into messages. When the
 * main loop sees input, readAvailable reads without blocking until nothing is left; a finished
 * message goes to the connection's inbox, except a document report, which is recorded at once, and
 * then the messages callback runs. Reading may stop after any byte, because the connection keeps
 * its place in its stage, its reading state and its counters. A connection starts Unproven and has
 * to send the token first. Sending may read from the same connection, so both directions share
 * that state.
 */
#include "window/gtk/host_channel.h"

#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace zq::gtkchannel {

namespace {

std::string randomToken() {
  unsigned char bytes[24];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string token;
  // Each byte gives two digits, high half first (0xa7 becomes "a7"), so 24 bytes make a token of
  // 48 characters.
  for (unsigned char b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 15];
  }
  return token;
}

// A main-loop watch that may fire again while its own callback runs: the
// host waits for the page from inside such callbacks.
unsigned watch(int fd, GUnixFDSourceFunc callback, void* data) {
  GSource* source =
      g_unix_fd_source_new(fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(
      source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(callback)), data, nullptr);
  g_source_set_can_recurse(source, TRUE);
  unsigned id = g_source_attach(source, nullptr);
  // The main context holds its own reference since the attach, so the source lives on until its id
  // is removed.
  g_source_unref(source);
  return id;
}

// Payloads from this size on use the connection's kept buffer.
constexpr std::size_t kLargePayload = std::size_t{64} << 10;
// A kept buffer larger than this is given back to the system after its call.
constexpr std::size_t kLargestKept = std::size_t{256} << 20;
// The most room that a first part's announcement reserves at once.
constexpr std::uint32_t kLargestAnnouncedMiB = 1024;

// Room for the payload that `header` announces, behind the parts of an
// invoke text received so far. A large payload takes the kept buffer, or
// fresh memory when that is too small (what it held is not copied). The
// room is not filled: reading the payload writes it. False when there is no
// memory for it.
bool prepare(Connection& c, const Header& header) {
  TextBuffer& payload = c.pending.payload;
  bool continues = c.stage == Stage::Assembling;
  // Parts lie end to end: with 60 bytes held, a part of 40 is written from offset 60 and the total
  // is 100.
  std::size_t start = continues ? payload.size() : 0;
  auto length = static_cast<std::size_t>(header.length);
  std::size_t total = start + length;
  try {
    if (!continues) {
      payload.clear();
      std::size_t expected = length;
      // In a first part the flags announce the size of the whole text in MiB: 3 reserves 3 << 20 =
      // 3145728 bytes, while 5000 counts as 1024. Later parts then land in the same block without
      // growing it.
      if (header.kind == Kind::InvokePart)
        expected =
            std::max(length, std::size_t{std::min(header.flags, kLargestAnnouncedMiB)} << 20);
      if (expected >= kLargePayload) {
        std::swap(payload, c.spare);
        if (payload.capacity() < expected) {
          // The block that is too small is let go before the larger one is reserved, so the two
          // are not held together.
          payload = TextBuffer();
          payload.reserve(expected);
        }
      }
    } else if (payload.capacity() < total) {
      // Longer than announced: a larger block, with room to spare.
      payload.reserve(std::max(total, payload.capacity() * 2));
    }
    payload.reserve(total);
    payload.setSize(total);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Each part overwrites the kind and flags of the one before, so a finished text carries those of
  // its closing Invoke.
  c.pending.kind = header.kind;
  c.pending.flags = header.flags;
  c.payloadFill = start;
  return true;
}

}  // namespace

// Keeps the buffer only if it is large enough to be used for large payloads, not above the bound,
// and bigger than the one already kept. The swap leaves the smaller old buffer in `payload`, for
// the caller to release.
void HostChannel::recycle(Connection& connection, TextBuffer&& payload) {
  if (payload.capacity() < kLargePayload || payload.capacity() > kLargestKept ||
      payload.capacity() <= connection.spare.capacity())
    return;
  std::swap(connection.spare, payload);
  connection.spare.clear();
}

// Every early return destroys the half-made channel, and its destructor removes whatever exists by
// then; that is why folder_ and socketPath_ are set as soon as the folder has been made.
std::unique_ptr<HostChannel> HostChannel::open(Callbacks callbacks, std::string& error,
                                               std::uint64_t largestText) {
  std::unique_ptr<HostChannel> channel(new HostChannel);
  channel->callbacks_ = std::move(callbacks);
  channel->largestText_ = std::min(largestText, kMaxPayload);
  channel->token_ = randomToken();
  if (channel->token_.size() != 48) {
    error = "no random source for the page channel";
    return nullptr;
  }
  std::string base = g_get_user_runtime_dir();
  if (g_mkdir_with_parents(base.c_str(), 0700) != 0) base = g_get_tmp_dir();
  std::string pattern = base + "/zendrik-quarv-XXXXXX";
  if (!g_mkdtemp_full(pattern.data(), 0700)) {
    error = "cannot create the page channel folder in " + base + ": " + std::strerror(errno);
    return nullptr;
  }
  channel->folder_ = pattern;
  channel->socketPath_ = pattern + "/channel";

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing zero as well: with the 108 bytes that Linux gives
  // sun_path, 107 characters fit and 108 are refused.
  if (channel->socketPath_.size() >= sizeof address.sun_path) {
    error = "the page channel path is too long: " + channel->socketPath_;
    return nullptr;
  }
  std::strcpy(address.sun_path, channel->socketPath_.c_str());
  channel->listenFd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!channel->listenFd_ ||
      ::bind(channel->listenFd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) !=
          0 ||
      ::listen(channel->listenFd_.get(), 8) != 0) {
    error = std::string("cannot open the page channel: ") + std::strerror(errno);
    return nullptr;
  }
  // The watch holds the bare pointer. It stays valid when the unique_ptr is moved, and the
  // destructor removes the watch.
  channel->listenSource_ =
      g_unix_fd_add(channel->listenFd_.get(), G_IO_IN,
                    reinterpret_cast<GUnixFDSourceFunc>(&onListen), channel.get());
  return channel;
}

HostChannel::~HostChannel() {
  // Others may still share a connection, so each is marked as ended and not just released. The
  // closed callback is not called here.
  for (auto& connection : connections_) {
    if (connection->sourceId) g_source_remove(connection->sourceId);
    connection->fd.reset();
    connection->stage = Stage::Ended;
  }
  if (listenSource_) g_source_remove(listenSource_);
  listenFd_.reset();
  // The socket file has to go first, since rmdir removes only an empty folder.
  if (!socketPath_.empty()) g_unlink(socketPath_.c_str());
  if (!folder_.empty()) g_rmdir(folder_.c_str());
}

int HostChannel::onListen(int, unsigned, void* self) {
  static_cast<HostChannel*>(self)->accept();
  return G_SOURCE_CONTINUE;
}

void HostChannel::accept() {
  // One wake-up may stand for several waiting connections, so this goes on until accept4 has none
  // left to give.
  for (;;) {
    posix::Fd fd(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd) return;
    // The kernel names the user at the other end; a process of another user is passed over before
    // it gets a Connection.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid())
      continue;
    setLargeBuffers(fd.get());
    auto connection = std::make_shared<Connection>();
    connection->fd = std::move(fd);
    connections_.push_back(connection);
    connection->sourceId =
        watch(connection->fd.get(), reinterpret_cast<GUnixFDSourceFunc>(&onConnection), this);
  }
}

// Returns a copy of the list, so a caller may send while going through it even though a failed
// send takes connections out of the original.
std::vector<std::shared_ptr<Connection>> HostChannel::connections() const {
  std::vector<std::shared_ptr<Connection>> out;
  for (const auto& connection : connections_)
    if (connection->stage != Stage::Unproven && !connection->ended()) out.push_back(connection);
  return out;
}

std::shared_ptr<Connection> HostChannel::find(int fd) const {
  for (const auto& connection : connections_)
    if (connection->fd.get() == fd) return connection;
  return nullptr;
}

int HostChannel::onConnection(int fd, unsigned, void* data) {
  auto* self = static_cast<HostChannel*>(data);
  // This shared pointer keeps the connection alive through the callbacks, even if drop takes it
  // off the list.
  std::shared_ptr<Connection> connection = self->find(fd);
  if (!connection) return G_SOURCE_REMOVE;
  // A connection that ends removes its own watch (drop), so this one never
  // asks for its removal once the connection is known.
  self->readAvailable(connection);
  // Runs even when the read has just ended the connection: messages that came before the end are
  // still announced, after the closed callback.
  if (!connection->inbox.empty() && self->callbacks_.messages)
    self->callbacks_.messages(connection);
  return G_SOURCE_CONTINUE;
}

// The stage changes first, so a nested call returns at once, and the watch goes before its
// descriptor is closed. The callback comes last, when connections() and find() no longer know the
// connection. `connection` must be the caller's own pointer, not the element in connections_,
// because the erase would change that one.
void HostChannel::drop(const std::shared_ptr<Connection>& connection) {
  if (connection->ended()) return;
  connection->stage = Stage::Ended;
  if (connection->sourceId) g_source_remove(connection->sourceId);
  connection->sourceId = 0;
  connection->fd.reset();
  connections_.erase(std::remove(connections_.begin(), connections_.end(), connection),
                     connections_.end());
  if (callbacks_.closed) callbacks_.closed(connection);
}

void HostChannel::refuse(Connection& c, const Header& header) {
  // What was read of the text goes back to the system at once: a refused
  // text may have been gigabytes long.
  c.pending.payload = TextBuffer();
  c.pending.kind = header.kind;
  c.pending.flags = header.flags;
  c.stage = Stage::Refusing;
  c.skipLeft = header.length;
  c.reading = Reading::Payload;
}

// True has two meanings, which the caller tells apart by `reading`: Header when the message is
// used up, still Payload when the socket is empty for now.
bool HostChannel::skip(const std::shared_ptr<Connection>& c) {
  char sink[64 << 10];
  // Never reads past the message, so the next header stays in the socket: with 100000 bytes left,
  // the first read asks for 65536 and, if it gets them, the second for 34464.
  while (c->skipLeft > 0) {
    ssize_t n = ::read(c->fd.get(), sink,
                       static_cast<std::size_t>(std::min<std::uint64_t>(c->skipLeft, sizeof sink)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      drop(c);
      return false;
    }
    c->skipLeft -= static_cast<std::uint64_t>(n);
  }
  c->reading = Reading::Header;
  // Only the closing Invoke ends the refusal. After an InvokePart the stage stays Refusing, so the
  // parts that follow are dropped too.
  if (c->pending.kind == Kind::Invoke) {
    // The call itself stands in the inbox like any other, marked as having
    // no text, so that it is answered in its turn.
    c->stage = Stage::Open;
    Message refused;
    refused.kind = Kind::Invoke;
    refused.flags = c->pending.flags | kAbandoned;
    c->pending = Message{};
    c->inbox.push_back(std::move(refused));
  }
  return true;
}

// Whether a message of `header`'s kind may begin at `stage`.
bool HostChannel::mayBegin(Stage stage, const Header& header) const {
  bool text = header.kind == Kind::InvokePart || header.kind == Kind::Invoke;
  switch (stage) {
    case Stage::Unproven:
      // The exact length is required before any room is made, so an unproven connection cannot
      // make the host reserve more than a token's worth.
      return header.kind == Kind::Hello && header.length == token_.size();
    case Stage::Open:
      // A text of any length may begin, because readAvailable refuses one that is too long and
      // keeps the connection; another kind that is too long ends it.
      return text || header.length <= kMaxPayload;
    case Stage::Assembling:
    case Stage::Refusing:
      return text;
    case Stage::Ended:
      break;
  }
  return false;
}

// True means that the socket is empty for now, with the place kept for the next call.
bool HostChannel::readAvailable(const std::shared_ptr<Connection>& c) {
  while (!c->ended()) {
    if (c->reading == Reading::Payload && c->stage == Stage::Refusing) {
      if (!skip(c)) return false;
      if (c->reading == Reading::Payload) return true;
      continue;
    }
    ssize_t n;
    if (c->reading == Reading::Header) {
      n = ::read(c->fd.get(), c->head + c->headFill, kHeaderSize - c->headFill);
    } else {
      n = ::read(c->fd.get(), c->pending.payload.data() + c->payloadFill,
                 c->pending.payload.size() - c->payloadFill);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // Zero bytes means that the other end has closed; the reads here never ask for zero, so it
    // cannot mean anything else.
    if (n <= 0) {
      drop(c);
      return false;
    }
    if (c->reading == Reading::Header) {
      c->headFill += static_cast<std::size_t>(n);
      if (c->headFill < kHeaderSize) continue;
      Header header;
      if (!decodeHeader(c->head, header) || !mayBegin(c->stage, header)) {
        drop(c);
        return false;
      }
      c->headFill = 0;
      bool text = header.kind == Kind::InvokePart || header.kind == Kind::Invoke;
      // Earlier parts were held to the same limit, so the subtraction below cannot wrap: with a
      // limit of 100 and 60 held, a part of 40 passes and one of 41 is refused.
      std::uint64_t before = c->stage == Stage::Assembling ? c->pending.payload.size() : 0;
      if (text && (c->stage == Stage::Refusing || header.length > largestText_ - before ||
                   !prepare(*c, header))) {
        refuse(*c, header);
        continue;
      }
      if (!text && !prepare(*c, header)) {
        drop(c);
        return false;
      }
      c->reading = Reading::Payload;
    } else {
      c->payloadFill += static_cast<std::size_t>(n);
    }
    // An empty payload is complete as soon as its header is, and goes on from here without a read.
    if (c->payloadFill < c->pending.payload.size()) continue;
    c->reading = Reading::Header;
    if (c->pending.kind == Kind::InvokePart) {
      c->stage = Stage::Assembling;
      continue;
    }
    // The message is moved out and the state reset before any callback runs, since a callback that
    // sends may enter this function again for the same connection.
    Message message = std::move(c->pending);
    c->pending = Message{};
    if (c->stage == Stage::Unproven) {
      // The first message must carry the token: anything else is a process
      // this host did not start.
      if (message.payload.view() != token_) {
        drop(c);
        return false;
      }
      c->stage = Stage::Open;
      continue;
    }
    c->stage = Stage::Open;
    if (message.kind == Kind::Document) {
      // Takes effect during the read, ahead of messages that still wait in the inbox.
      c->document = message.flags;
      c->documentUrl = std::string(message.payload.view());
      if (callbacks_.document) callbacks_.document(c);
    } else if (message.kind != Kind::Hello) {
      c->inbox.push_back(std::move(message));
    }
  }
  return false;
}

bool HostChannel::send(Connection& c, Kind kind, std::uint32_t flags, std::string_view a,
                       std::string_view b, std::string_view cc) {
  if (c.ended()) return false;
  // Reading and dropping need the shared pointer, which also keeps the connection alive until this
  // returns.
  std::shared_ptr<Connection> self = find(c.fd.get());
  // Waits without a time limit for room to write or something to read. Reading here lets a page
  // that is itself blocked on writing go on. The document and closed callbacks may therefore run
  // inside send; the messages callback does not.
  auto whenFull = [&] {
    pollfd p{c.fd.get(), POLLOUT | POLLIN, 0};
    if (::poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    return !((p.revents & (POLLIN | POLLHUP | POLLERR)) && self && !readAvailable(self));
  };
  if (writeMessage(c.fd.get(), kind, flags, a, b, cc, whenFull)) return true;
  // A message cut off midway would leave the page unable to find the next header, so the
  // connection ends.
  if (self && !self->ended()) drop(self);
  return false;
}

}  // namespace zq::gtkchannel
