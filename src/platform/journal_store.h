#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/error.h"

namespace zq::platform {

// Where the record of work in progress of one application folder is kept.
// The record tells a start which items in the folders of an earlier run's
// moves to put back or remove, and which source to remove, so nothing but
// the host may change it: on Windows, where the host runs elevated and the
// application folder is the user's, it is a value of a key of the machine's
// software part that only SYSTEM and Administrators may write (any program
// of the user could otherwise write a record that makes the host remove a
// file of its choice); elsewhere it is a file in the application folder,
// read and written through the held folder. A record is replaced whole and
// is on the disk when `write` returns; a process killed while it writes
// leaves the previous one.
class JournalStore {
 public:
  JournalStore();
  ~JournalStore();
  JournalStore(const JournalStore&) = delete;
  JournalStore& operator=(const JournalStore&) = delete;

  // The store of `appFolder` (which ends with a separator).
  Error open(const std::string& appFolder);
  // The record's bytes; empty when there is none. A record longer than
  // `largest` is a failure.
  Error read(std::string& bytes, std::uint64_t largest);
  // Replaces the record with `bytes`; empty bytes remove it.
  Error write(std::string_view bytes);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace zq::platform
