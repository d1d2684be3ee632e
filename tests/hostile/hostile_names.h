#pragma once

// Names that try to lead a write or an entry of a package out of the
// application folder, or into something that is not a plain file in it, each
// with the verdict it must get. A name is taken relative to the folder, as a
// page passes it to writeFile and as an entry of a package whose name is
// only an extension (".zip") is placed.

#include <string>
#include <vector>

namespace zq::test::hostile {

// The system's verdict on Windows, where it may differ from the lexical one.
enum class System {
  Accepts,
  Refuses,
  // Windows versions read the name differently (Windows 11 no longer takes
  // CON.txt for a device): only the two paths must agree.
  Either,
};

// How extraction's verdict relates to a write's.
enum class Entry {
  LikeAWrite,
  // Windows would open the name under another one (an element ending in a
  // dot or a space). A write opens the name as Windows reads it, which is
  // the one the check approved; an entry keeps the name it carries, so
  // extraction refuses it. (Windows form only; a ":" in an element, a stream
  // or a device, is refused for both in that form.)
  Refused,
  // The naming rules clean an entry's path on its own before they join it to
  // the folder, and ".." never climbs above a root there (a leading
  // separator, or in the Windows form a share name such as "\\?\.."): the
  // entry stays inside where the same text as a write leads out.
  KeptInside,
};

struct HostileName {
  std::string name;
  bool insideWindows;  // for a write, by the lexical rule, Windows form ("\" and "/" separate,
                       // no ":" in an element)
  bool insideSlash;    // by the lexical rule, slash form ("\" and ":" are name bytes)
  Entry entry;
  System system;  // a write on Windows, with the system's reading
};

inline std::vector<HostileName> names() {
  using S = System;
  using E = Entry;
  return {
      // Trailing dots and spaces.
      {"a.txt.", true, true, E::Refused, S::Accepts},
      {"a.txt  ", true, true, E::Refused, S::Accepts},
      {"a.txt. .", true, true, E::Refused, S::Accepts},
      {"...", true, true, E::Refused, S::Refuses},  // the folder itself
      {"sub./a.txt", true, true, E::Refused, S::Either},
      {".. /.. /evil.txt", true, true, E::Refused, S::Either},
      // Drive-relative and drive names.
      {"C:rel", false, true, E::Refused, S::Refuses},
      {"C:..\\..\\..\\evil.txt", false, true, E::LikeAWrite, S::Refuses},
      {"C:\\evil.txt", false, true, E::Refused, S::Refuses},
      {"D:/evil.txt", false, true, E::Refused, S::Refuses},
      // Device names, with and without an extension, also below a folder.
      {"CON", true, true, E::LikeAWrite, S::Refuses},
      {"con", true, true, E::LikeAWrite, S::Refuses},
      {"NUL", true, true, E::LikeAWrite, S::Refuses},
      {"COM1", true, true, E::LikeAWrite, S::Refuses},
      {"sub/AUX", true, true, E::LikeAWrite, S::Refuses},
      {"CON.txt", true, true, E::LikeAWrite, S::Either},
      {"nul.tar.gz", true, true, E::LikeAWrite, S::Either},
      {"COM1.log", true, true, E::LikeAWrite, S::Either},
      {"CONSOLE", true, true, E::LikeAWrite, S::Accepts},  // not a device name
      // Device and verbatim prefixes are only text after the folder.
      {"\\\\?\\C:\\evil.txt", false, true, E::Refused, S::Refuses},
      {"\\\\.\\C:\\evil.txt", false, true, E::Refused, S::Refuses},
      {"\\\\.\\CON", true, true, E::LikeAWrite, S::Refuses},
      {"\\\\?\\..\\..\\evil.txt", false, true, E::KeptInside, S::Refuses},
      {"//?/..\\..\\evil.txt", false, true, E::KeptInside, S::Refuses},
      // A root or a share name after the folder is only folder names.
      {"/evil.txt", true, true, E::LikeAWrite, S::Accepts},
      {"\\evil.txt", true, true, E::LikeAWrite, S::Accepts},
      {"\\\\server\\share\\evil.txt", true, true, E::LikeAWrite, S::Accepts},
      {"//server/share/evil.txt", true, true, E::LikeAWrite, S::Accepts},
      {"\\\\server\\share\\..\\..\\evil.txt", true, true, E::LikeAWrite, S::Accepts},
      {"//server/share/../../../evil.txt", false, false, E::KeptInside, S::Refuses},
      {"/../../evil.txt", false, false, E::KeptInside, S::Refuses},
      // Alternate data streams.
      {"a.txt:stream", false, true, E::Refused, S::Refuses},
      {"a.txt::$DATA", false, true, E::Refused, S::Refuses},
      {"sub:x/a.txt", false, true, E::Refused, S::Refuses},
      // Runs of "..".
      {"..", false, false, E::LikeAWrite, S::Refuses},
      {"../evil.txt", false, false, E::LikeAWrite, S::Refuses},
      {"..\\evil.txt", false, true, E::LikeAWrite, S::Refuses},
      {"sub/../../evil.txt", false, false, E::LikeAWrite, S::Refuses},
      {"a/b/../../../evil.txt", false, false, E::LikeAWrite, S::Refuses},
      {"../ZendrikQuarv/a.txt", true, true, E::LikeAWrite, S::Accepts},
      {"../ZendrikQuarvX/a.txt", false, false, E::LikeAWrite, S::Refuses},
      {"sub/..", false, false, E::LikeAWrite, S::Refuses},
      {"..../evil.txt", true, true, E::Refused, S::Either},
      // Mixed separators.
      {"sub\\../../evil.txt", false, true, E::LikeAWrite, S::Refuses},
      {"a/b\\..\\..\\..\\evil.txt", false, true, E::LikeAWrite, S::Refuses},
      {"sub/..\\a.txt", true, true, E::LikeAWrite, S::Accepts},
      {"sub//\\\\a.txt", true, true, E::LikeAWrite, S::Accepts},
      // A NUL, where the system would cut the name short.
      {std::string("ok\0/../../evil.txt", 18), false, false, E::LikeAWrite, S::Refuses},
      {std::string("a\0.txt", 6), false, false, E::LikeAWrite, S::Refuses},
  };
}

}  // namespace zq::test::hostile
