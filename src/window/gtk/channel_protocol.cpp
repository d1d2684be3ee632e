/*
 * Packs and unpacks the channel's messages and moves them over a socket. A message goes out as a
 * 16-byte header and up to three payload pieces, gathered into one send where possible;
 * decodeHeader yields the length a reader needs before it takes the payload. No state is kept
 * between calls, so a transfer that fails midway leaves the stream out of step.
 */
#include "window/gtk/channel_protocol.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace zq::gtkchannel {

namespace {

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
std::uint64_t get64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

void encodeHeader(const Header& header, unsigned char out[kHeaderSize]) {
  put32(out, static_cast<std::uint32_t>(header.kind));
  put32(out + 4, header.flags);
  put64(out + 8, header.length);
}

// An unknown kind leaves `header` untouched, but a refused length is found only after all its
// fields are set.
bool decodeHeader(const unsigned char in[kHeaderSize], Header& header) {
  std::uint32_t kind = get32(in);
  if (kind < static_cast<std::uint32_t>(Kind::Hello) ||
      kind > static_cast<std::uint32_t>(Kind::InvokePart))
    return false;
  header.kind = static_cast<Kind>(kind);
  header.flags = get32(in + 4);
  header.length = get64(in + 8);
  return header.length <= kMaxPayload || header.kind == Kind::Invoke ||
         header.kind == Kind::InvokePart;
}

namespace {
constexpr std::size_t kTailFixed = 4 + 4;
}  // namespace

// The URL's length stands last, so that a reader can work backwards from the payload's end.
std::string encodeInvokeSuffix(const InvokeTail& tail) {
  std::string out(tail.url);
  out.append(kTailFixed, '\0');
  auto* fixed = reinterpret_cast<unsigned char*>(out.data() + tail.url.size());
  put32(fixed, tail.document);
  put32(fixed + 4, static_cast<std::uint32_t>(tail.url.size()));
  return out;
}

bool splitInvoke(std::string_view payload, std::size_t& textLength, InvokeTail& tail) {
  if (payload.size() < kTailFixed) return false;
  const auto* fixed =
      reinterpret_cast<const unsigned char*>(payload.data() + payload.size() - kTailFixed);
  std::uint32_t n = get32(fixed + 4);
  // Compared by subtraction, which cannot wrap after the check above. With 100 bytes and a 20-byte
  // URL, the text is 72 long. `tail.url` points into `payload`, which must outlive it.
  if (payload.size() - kTailFixed < n) return false;
  textLength = payload.size() - kTailFixed - n;
  tail.url = payload.substr(textLength, n);
  tail.document = get32(fixed);
  return true;
}

bool readAll(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// After a write of `written` bytes from parts[first..4), moves `first` past
// the parts sent whole and trims the part sent in half.
void advanceParts(iovec (&parts)[4], int& first, std::size_t written) {
  // The >= also steps over empty parts, so the send loop ends. If 20 bytes went out of a 16-byte
  // header and a 10-byte part, that part keeps its last 6.
  while (first < 4 && written >= parts[first].iov_len) {
    written -= parts[first].iov_len;
    ++first;
  }
  if (first < 4) {
    parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + written;
    parts[first].iov_len -= written;
  }
}

}  // namespace

bool writeMessage(int fd, Kind kind, std::uint32_t flags, std::string_view a, std::string_view b,
                  std::string_view c, const std::function<bool()>& whenFull) {
  unsigned char head[kHeaderSize];
  encodeHeader({kind, flags, a.size() + b.size() + c.size()}, head);
  iovec parts[4] = {{head, kHeaderSize},
                    {const_cast<char*>(a.data()), a.size()},
                    {const_cast<char*>(b.data()), b.size()},
                    {const_cast<char*>(c.data()), c.size()}};
  // Without MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which ends the process by
  // default.
  const int sendFlags = MSG_NOSIGNAL | (whenFull ? MSG_DONTWAIT : 0);
  int first = 0;
  while (first < 4) {
    msghdr msg{};
    msg.msg_iov = parts + first;
    msg.msg_iovlen = static_cast<std::size_t>(4 - first);
    ssize_t n = ::sendmsg(fd, &msg, sendFlags);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (whenFull && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // `parts` already records what was sent, so the retry resumes there.
        if (!whenFull()) return false;
        continue;
      }
      return false;
    }
    advanceParts(parts, first, static_cast<std::size_t>(n));
  }
  return true;
}

void setLargeBuffers(int fd) {
  // 4 MiB, the same as kPartSize; the system may grant less.
  int size = 4 << 20;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

}  // namespace zq::gtkchannel
