#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The messages between the host and its extension in the page's process.
// Every message is a fixed header followed by `length` payload bytes. The
// page's side blocks in `invoke` until the host answers Return; meanwhile it
// evaluates each Eval that the host sends and answers EvalDone, so calls nest
// on both sides in the same order.
namespace zq::gtkchannel {

enum class Kind : std::uint32_t {
  Hello = 1,  // page -> host: the token that the host gave this process
  // page -> host: the main frame has a new document; flags: its number,
  // payload: its URL as it was when the document was made
  Document = 2,
  Invoke = 3,    // page -> host: text, then the calling document (see InvokeTail)
  EvalDone = 4,  // page -> host: flag 1 when the script ran without error
  // host -> page: script text (already wrapped); flags: the number of the
  // document it is meant for. The page's side runs it only while that
  // document is the main frame's document, and answers a failure otherwise.
  Eval = 5,
  Return = 6,  // host -> page: the page's invoke call may return
  // page -> host: a leading part of a large invoke text, whose Invoke
  // message carries the rest; the first part's flags give the expected
  // length of the whole text in MiB, so that the host can make room once.
  InvokePart = 7,
};

// Set on an Invoke sent while the page's side was not inside any host
// request: such a call may cross a script that the host started at the same
// moment.
inline constexpr std::uint32_t kTopLevel = 1;
inline constexpr std::uint32_t kOk = 1;
// Set on an Invoke that ends the parts sent before it without a text: the
// page could not finish encoding it, and the host only answers Return.
inline constexpr std::uint32_t kAbandoned = 2;

inline constexpr std::size_t kHeaderSize = 16;
// The largest payload. Any other message that announces more is a broken
// peer, and its connection is dropped; an invoke text that comes to more,
// whole or assembled from parts, is refused for that call alone (the host
// skips its bytes and answers the call), since any document of the page can
// send one.
inline constexpr std::uint64_t kMaxPayload = std::uint64_t{1} << 32;
// The page's side encodes a large invoke text into a buffer of this size
// and sends it part by part.
inline constexpr std::size_t kPartSize = std::size_t{4} << 20;

struct Header {
  Kind kind{};
  std::uint32_t flags = 0;
  std::uint64_t length = 0;
};

void encodeHeader(const Header& header, unsigned char out[kHeaderSize]);
// False when the bytes are not a header of a known kind and sane length
// (any length for invoke texts: the receiver refuses those by itself).
bool decodeHeader(const unsigned char in[kHeaderSize], Header& header);

// What stands behind an invoke text: the calling document, by the number and
// the URL that the page's side gave it when the document was made (never the
// frame's address at the time of the call, which a pending navigation has
// already changed).
struct InvokeTail {
  std::string_view url;
  std::uint32_t document = 0;
};

// Invoke payload: the text first, so that the receiver keeps it in place by
// cutting off what stands behind it: the URL, the document number and the
// URL's length.
std::string encodeInvokeSuffix(const InvokeTail& tail);
// The text's length and the tail; false for a payload too short for it.
bool splitInvoke(std::string_view payload, std::size_t& textLength, InvokeTail& tail);

// Reads exactly `size` bytes, blocking; false on error or end of stream.
bool readAll(int fd, void* data, std::size_t size);
// Sends a message: its header and the payload's parts, in one go where the
// socket takes them. Without `whenFull` it blocks until all is sent. With
// it, the socket is written without blocking, and `whenFull` is called each
// time the socket is full: it waits for room (reading meanwhile what the
// peer sends, so that two large messages crossing cannot block both ends),
// and its false gives up. False on error.
bool writeMessage(int fd, Kind kind, std::uint32_t flags, std::string_view a,
                  std::string_view b = {}, std::string_view c = {},
                  const std::function<bool()>& whenFull = {});
// Gives the socket buffers that take a part of a large text at once.
void setLargeBuffers(int fd);

}  // namespace zq::gtkchannel
