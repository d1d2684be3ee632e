// The host's end of the page channel against a stand-in for the page's
// process: an invoke text sent in parts arrives whole, a large text lands in
// the buffer kept from the one before, a text above the limit costs only its
// own call, and a peer that breaks the framing loses its connection without
// anything reaching the host.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "window/gtk/channel_protocol.h"
#include "window/gtk/host_channel.h"

namespace zq::gtkchannel {
namespace {

struct Fixture {
  std::unique_ptr<HostChannel> channel;
  std::shared_ptr<Connection> connection;
  bool closed = false;
  int peer = -1;

  explicit Fixture(std::uint64_t largestText = kMaxPayload) {
    HostChannel::Callbacks callbacks;
    callbacks.messages = [this](const std::shared_ptr<Connection>& c) { connection = c; };
    callbacks.closed = [this](const std::shared_ptr<Connection>&) { closed = true; };
    std::string error;
    channel = HostChannel::open(std::move(callbacks), error, largestText);
    EXPECT_TRUE(channel) << error;
    if (!channel) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, channel->socketPath().c_str());
    peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  ~Fixture() {
    if (peer >= 0) ::close(peer);
  }

  void send(Kind kind, std::uint32_t flags, std::string_view a, std::string_view b = {}) {
    ASSERT_TRUE(writeMessage(peer, kind, flags, a, b));
  }
  void sendHeader(std::uint32_t kind, std::uint64_t length) {
    unsigned char head[kHeaderSize];
    encodeHeader({static_cast<Kind>(kind), 0, length}, head);
    ASSERT_EQ(::send(peer, head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
  }
  void hello() { send(Kind::Hello, 0, channel->token()); }

  // Runs the main loop until `done` or a second has passed.
  template <typename Done>
  bool pump(Done done) {
    gint64 end = g_get_monotonic_time() + G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  bool received() {
    return pump([this] { return connection && !connection->inbox.empty(); });
  }
  Message take() {
    Message message = std::move(connection->inbox.front());
    connection->inbox.pop_front();
    return message;
  }
};

TEST(PageChannel, InvokeTextInPartsArrivesWholeAndTheNextTextAlone) {
  Fixture f;
  f.hello();
  std::string suffix = encodeInvokeSuffix({"file:///page.html", 0x80000007u});
  f.send(Kind::InvokePart, 1, "abc");
  f.send(Kind::InvokePart, 0, "");
  f.send(Kind::InvokePart, 0, "def");
  f.send(Kind::Invoke, kTopLevel, "ghi", suffix);
  f.send(Kind::Invoke, 0, "x", suffix);
  ASSERT_TRUE(f.received());
  ASSERT_TRUE(f.pump([&] { return f.connection->inbox.size() == 2; }));
  for (std::string expected : {"abcdefghi", "x"}) {
    Message message = f.take();
    EXPECT_EQ(message.kind, Kind::Invoke);
    EXPECT_EQ(message.flags, expected == "x" ? 0u : kTopLevel);
    std::string_view payload = message.payload.view();
    std::size_t textLength = 0;
    InvokeTail tail;
    ASSERT_TRUE(splitInvoke(payload, textLength, tail));
    EXPECT_EQ(payload.substr(0, textLength), expected);
    EXPECT_EQ(tail.url, "file:///page.html");
    EXPECT_EQ(tail.document, 0x80000007u);
  }
  EXPECT_FALSE(f.closed);
}

TEST(PageChannel, LargeTextsReuseTheBufferOfTheOneBefore) {
  Fixture f;
  f.hello();
  std::string part(3 << 20, 'p');
  std::string suffix = encodeInvokeSuffix({"u"});
  // Longer than its parts announced (1 MiB), and then a second, shorter text.
  // The host reads only while its loop runs, so the peer writes from a
  // thread of its own.
  std::thread writer([&] {
    writeMessage(f.peer, Kind::InvokePart, 1, part);
    writeMessage(f.peer, Kind::Invoke, 0, part, suffix);
  });
  bool got = f.received();
  writer.join();
  ASSERT_TRUE(got);
  Message first = f.take();
  EXPECT_EQ(first.payload.view(), part + part + suffix);
  const char* memory = first.payload.data();
  HostChannel::recycle(*f.connection, std::move(first.payload));

  writer = std::thread([&] { writeMessage(f.peer, Kind::Invoke, 0, part, suffix); });
  got = f.received();
  writer.join();
  ASSERT_TRUE(got);
  Message second = f.take();
  EXPECT_EQ(second.payload.view(), part + suffix);
  EXPECT_EQ(second.payload.data(), memory);
}

// Each case breaks the framing; the connection ends and nothing reaches the
// host's inbox.
TEST(PageChannel, BrokenFramingEndsTheConnection) {
  struct Case {
    const char* name;
    void (*act)(Fixture&);
  };
  const Case cases[] = {
      {"unknown kind", [](Fixture& f) { f.hello(), f.sendHeader(99, 0); }},
      {"document above the limit", [](Fixture& f) { f.hello(), f.sendHeader(2, kMaxPayload + 1); }},
      {"invoke before the token", [](Fixture& f) { f.send(Kind::Invoke, 0, "x", "\0\0\0\0"); }},
      {"wrong token",
       [](Fixture& f) { f.send(Kind::Hello, 0, std::string(f.channel->token().size(), 'x')); }},
      {"huge hello", [](Fixture& f) { f.sendHeader(1, std::uint64_t{1} << 31); }},
      {"other message inside a text's parts",
       [](Fixture& f) {
         f.hello(), f.send(Kind::InvokePart, 0, "a"), f.send(Kind::EvalDone, 1, "");
       }},
      {"end of stream inside a payload",
       [](Fixture& f) {
         f.hello();
         f.sendHeader(3, 100);
         ASSERT_EQ(::send(f.peer, "half", 4, MSG_NOSIGNAL), 4);
         ::shutdown(f.peer, SHUT_WR);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    c.act(f);
    EXPECT_TRUE(f.pump([&] { return f.closed; }));
    EXPECT_TRUE(!f.connection || f.connection->inbox.empty());
    EXPECT_TRUE(f.channel->connections().empty());
  }
}

// A text above the limit, whole or in parts, is answered as a call without a
// text (the page's call returns, nothing is delivered); the connection stays
// and the next text arrives as sent.
TEST(PageChannel, TextAboveTheLimitCostsOnlyItsCall) {
  struct Case {
    const char* name;
    void (*act)(Fixture&);
  };
  static const std::string suffix = encodeInvokeSuffix({"u", 1});
  const Case cases[] = {
      {"one message",
       [](Fixture& f) { f.send(Kind::Invoke, kTopLevel, std::string(1001, 'a'), suffix); }},
      {"parts adding up",
       [](Fixture& f) {
         f.send(Kind::InvokePart, 1, std::string(600, 'a'));
         f.send(Kind::InvokePart, 0, std::string(600, 'b'));
         f.send(Kind::Invoke, kTopLevel, "c", suffix);
       }},
      {"the tail tipping it over",
       [](Fixture& f) {
         f.send(Kind::Invoke, kTopLevel, std::string(1000 - suffix.size() + 1, 'a'), suffix);
       }},
      {"parts given up by the page",
       [](Fixture& f) {
         f.send(Kind::InvokePart, 1, std::string(2000, 'a'));
         f.send(Kind::Invoke, kTopLevel | kAbandoned, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(1000);
    f.hello();
    c.act(f);
    f.send(Kind::Invoke, 0, "next", suffix);
    ASSERT_TRUE(f.received());
    ASSERT_TRUE(f.pump([&] { return f.connection->inbox.size() == 2; }));
    Message refused = f.take();
    EXPECT_EQ(refused.kind, Kind::Invoke);
    EXPECT_EQ(refused.flags, kTopLevel | kAbandoned);
    EXPECT_EQ(refused.payload.size(), 0u);
    Message next = f.take();
    EXPECT_EQ(next.payload.view(), "next" + suffix);
    EXPECT_FALSE(f.closed);
    EXPECT_EQ(f.channel->connections().size(), 1u);
  }
}

// At the real limit: the part that would pass it is refused as soon as its
// header arrives, and what was read before goes back to the system.
TEST(PageChannel, PartsPassingTheRealLimitAreRefusedAtTheirHeader) {
  Fixture f;
  f.hello();
  f.send(Kind::InvokePart, 1, std::string(100, 'a'));
  unsigned char head[kHeaderSize];
  encodeHeader({Kind::InvokePart, 0, kMaxPayload}, head);
  ASSERT_EQ(::send(f.peer, head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
  auto refusing = [&] {
    auto all = f.channel->connections();
    return all.size() == 1 && all[0]->stage == Stage::Refusing;
  };
  ASSERT_TRUE(f.pump(refusing));
  EXPECT_EQ(f.channel->connections()[0]->pending.payload.capacity(), 0u);
  EXPECT_FALSE(f.closed);
}

}  // namespace
}  // namespace zq::gtkchannel
