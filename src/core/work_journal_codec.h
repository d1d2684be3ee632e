#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The bytes of the journal of work in progress: the steps that set an item
// aside or stage one outside the host's own staging folder, each written
// down before it starts and dropped when it ends, so that the next start can
// finish or undo what a killed run left half done. The record replaces the
// previous one whole (platform/journal_store.h); its length and checksum
// make a torn or damaged record unreadable rather than wrong.
namespace zq::journal {

struct Step {
  std::uint64_t id = 0;
  // The folder that holds the target, as the step opened it, and the
  // target's name in it.
  std::string targetFolder;
  std::string target;
  // Names in the target folder: the old item set aside while the step runs,
  // and a staged copy on its way to the target; empty when there is none.
  std::string aside;
  std::string staged;
  // Where a moved item came from: a copy taken to another volume leaves
  // its source until the copy stands at the target.
  std::string sourceFolder;
  std::string source;
  // The staged copy is whole: once it no longer stands under its staged
  // name, it stands at the target.
  bool stagedWhole = false;

  bool operator==(const Step&) const = default;
};

struct Record {
  std::uint64_t sequence = 0;  // grows with each record written
  std::vector<Step> steps;

  bool operator==(const Record&) const = default;
};

std::string encode(const Record& record);

// False, leaving `out` as it was, unless `bytes` is one whole record.
bool decode(std::string_view bytes, Record& out);

}  // namespace zq::journal
