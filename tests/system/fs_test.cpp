/*
 * Runs the platform layer's file system calls against real temporary folders, then checks the
 * owning handle template, the block memory and, off Windows, the mapped blocks. The FsTest cases
 * share a fixture that gives each test its own folder and builds UTF-8 paths in it, while
 * std::filesystem sets up states independently of the calls under test. An Error converts to true
 * on failure, so EXPECT_FALSE around a call means that it succeeded. Staged writes follow one
 * order: open the folder, open the staged file below it, write, commit.
 */
#include "platform/fs.h"
#include "core/text_buffer.h"
#include "platform/folder_below.h"
#include "platform/memory.h"
#include "platform/unique_handle.h"
#include "remove_all.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/huge_pages.h"
#include "platform/posix/prefault.h"
#endif

namespace zq::platform {
namespace {

namespace stdfs = std::filesystem;

// Goes through u8string so that the bytes are read as UTF-8 on Windows too, where a path built
// from a plain std::string is read in the narrow code page.
stdfs::path native(const std::string& utf8) {
  return stdfs::path(std::u8string(utf8.begin(), utf8.end()));
}

// A fresh folder per test, removed with everything in it.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::u8string u8 = root_.u8string();
    base_ = std::string(u8.begin(), u8.end());
  }
  // at("") gives the base folder with a separator at its end, the form in which FolderBelow::open
  // and test::placed get their folder in these tests.
  std::string at(const std::string& name) const { return base_ + sep + name; }
  // Binary mode keeps Windows from rewriting line ends, which the byte comparisons rely on. The
  // parent folder must exist already, since an ofstream creates none.
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(native(at(name)), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good());
  }
  std::string get(const std::string& name) const {
    std::string out;
    EXPECT_FALSE(readWholeFile(at(name), out));
    return out;
  }
  // Sorted because the system promises no order of entries. Bytes compare as unsigned, so a name
  // starting with \xc3 comes after all ASCII names.
  std::vector<std::string> names(const std::string& folder = "") const {
    std::vector<std::string> out;
    EXPECT_FALSE(listFolder(folder.empty() ? base_ : at(folder), out));
    std::sort(out.begin(), out.end());
    return out;
  }

#ifdef _WIN32
  static constexpr char sep = '\\';
#else
  static constexpr char sep = '/';
#endif
  test::TempFolder folder_;
  // Refers into folder_, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  const stdfs::path& root_ = folder_.path();
  std::string base_;
};

TEST_F(FsTest, ReadWholeFileGivesTheBytesAsStored) {
  // The explicit length 6 carries the NUL and what follows it into the string; without it the
  // literal would end after "a".
  const std::string bytes = std::string("a\0b\r\n\xff", 6) + std::string(300000, 'z');
  put("f.bin", bytes);
  put("empty", "");
  EXPECT_EQ(get("f.bin"), bytes);
  EXPECT_EQ(get("empty"), "");
}

TEST_F(FsTest, FailuresSayWhetherSomethingIsMissing) {
  put("file", "x");
  stdfs::create_directory(native(at("dir")));
  std::string out = "kept";
  struct Case {
    std::string path;
    bool notFound;
  } cases[] = {
      {at("missing"), true},
      {at("no-dir") + sep + "f", true},
      {at("dir"), false},  // a folder is no file
  };
  for (const Case& c : cases) {
    const Error e = readWholeFile(c.path, out);
    ASSERT_TRUE(e) << c.path;
    EXPECT_EQ(e.isNotFound(), c.notFound) << c.path << ": " << e.text();
    // Every case fails, so the value set before the loop must survive all of them: a failed read
    // leaves the caller's string alone.
    EXPECT_EQ(out, "kept");
  }
  std::vector<std::string> list;
  EXPECT_TRUE(listFolder(at("missing"), list).isNotFound());
  EXPECT_TRUE(listFolder(at("file"), list));
  EXPECT_TRUE(listFolder("", list));
  EXPECT_TRUE(queryAttributes(at("missing")).isNotFound());
}

TEST_F(FsTest, APathHoldingANulIsRefusedWithoutAsking) {
  put("a", "x");
  // A system call taking a C string would stop at the NUL and act on "a", which exists. That is
  // why the file's content and the listing are checked after the calls, removeAll among them.
  const std::string bad = at(std::string("a\0b", 3));
  std::string out;
  std::vector<std::string> list;
  FolderBelow below;
  ASSERT_FALSE(below.open(at("")));
  StagedFileBelow staged;
  ReadableFile readable;
  const Error errors[] = {queryAttributes(bad),
                          makeFolders(bad, 0755),
                          test::removeAll(bad),
                          readWholeFile(bad, out),
                          listFolder(bad, list),
                          systemFullPath(bad, out),
                          readable.open(bad),
                          staged.open(below, test::placed(at(""), bad), 0644),
                          below.removeAll(test::placed(at(""), bad)),
                          below.makeFolders(test::placed(at(""), bad), 0755)};
  for (const Error& e : errors) {
    EXPECT_TRUE(e);
    EXPECT_FALSE(e.isNotFound()) << e.text();
  }
  EXPECT_EQ(get("a"), "x");
  EXPECT_EQ(names(), std::vector<std::string>{"a"});
}

TEST_F(FsTest, ListFolderNamesEveryEntryButDotAndDotDot) {
  put(".hidden", "");
  put("b", "");
  put("\xc3\xa9t\xc3\xa9", "");
  stdfs::create_directory(native(at("sub")));
  stdfs::create_directory(native(at("empty")));
  EXPECT_EQ(names(),
            (std::vector<std::string>{".hidden", "b", "empty", "sub", "\xc3\xa9t\xc3\xa9"}));
  EXPECT_TRUE(names("empty").empty());
  Attributes a;
  ASSERT_FALSE(queryAttributes(at("sub"), &a));
  EXPECT_TRUE(a.isFolder);
  ASSERT_FALSE(queryAttributes(at("b"), &a));
  EXPECT_FALSE(a.isFolder);
  ASSERT_FALSE(queryAttributes(at("sub") + sep, &a));
  EXPECT_TRUE(a.isFolder);
#ifdef _WIN32
  // A file where a folder path (ending with a separator) points is found.
  ASSERT_FALSE(queryAttributes(at("b") + sep, &a));
  EXPECT_FALSE(a.isFolder);
#endif
}

TEST_F(FsTest, MakeFoldersCreatesMissingParentsOnly) {
  const std::string deep = at("a") + sep + "b" + sep + "c";
  EXPECT_FALSE(makeFolders(deep, 0755));
  EXPECT_FALSE(makeFolders(deep + sep, 0755)) << "an existing folder is no failure";
  Attributes a;
  ASSERT_FALSE(queryAttributes(deep, &a));
  EXPECT_TRUE(a.isFolder);
  put("file", "x");
  // A file in the way is a failure both as the last element and as a parent, unlike the existing
  // folder above.
  EXPECT_TRUE(makeFolders(at("file"), 0755));
  EXPECT_TRUE(makeFolders(at("file") + sep + "below", 0755));
  EXPECT_EQ(get("file"), "x");
}

TEST_F(FsTest, RemoveAllTakesReadOnlyItemsAndMissingIsFine) {
  const std::string tree = at("tree");
  ASSERT_FALSE(makeFolders(tree + sep + "ro-dir", 0755));
  put("tree" + std::string(1, sep) + "ro-file", "x");
  put("tree" + std::string(1, sep) + "ro-dir" + sep + "f", "y");
  stdfs::permissions(native(tree + sep + "ro-file"), stdfs::perms::owner_read);
  // Without write permission on the folder, POSIX lets an ordinary user remove nothing from it, so
  // removeAll has to deal with the mode before it can take "f". The permissions are set last
  // because the files could not be put there afterwards.
  stdfs::permissions(native(tree + sep + "ro-dir"),
                     stdfs::perms::owner_read | stdfs::perms::owner_exec);
  EXPECT_FALSE(test::removeAll(tree));
  EXPECT_TRUE(queryAttributes(tree).isNotFound());
  EXPECT_FALSE(test::removeAll(tree));
  put("single", "x");
  EXPECT_FALSE(test::removeAll(at("single")));
  EXPECT_TRUE(names().empty());
}

#ifndef _WIN32
TEST_F(FsTest, RemoveAllTakesALinkNotWhatItPointsTo) {
  ASSERT_FALSE(makeFolders(at("outside"), 0755));
  put("outside/keep", "k");
  ASSERT_FALSE(makeFolders(at("inside"), 0755));
  // One link leads to a folder and one to a file: descending into the first or removing through
  // either would take "keep" along.
  ASSERT_EQ(::symlink(at("outside").c_str(), at("inside/link").c_str()), 0);
  ASSERT_EQ(::symlink(at("outside/keep").c_str(), at("inside/flink").c_str()), 0);
  EXPECT_FALSE(test::removeAll(at("inside")));
  EXPECT_TRUE(queryAttributes(at("inside")).isNotFound());
  EXPECT_EQ(get("outside/keep"), "k");
}
#endif

TEST_F(FsTest, SystemFullPathIsAbsolute) {
  std::string full;
  // "x" was never created, so the call must work for a path where nothing exists.
  ASSERT_FALSE(systemFullPath(at("x"), full));
  EXPECT_EQ(full, at("x"));
#ifdef _WIN32
  ASSERT_FALSE(systemFullPath("C:\\a\\b\\..\\c.", full));
  EXPECT_EQ(full, "C:\\a\\c");
#endif
}

TEST_F(FsTest, ReadableFileReadsAtAnyOffset) {
  put("r", "0123456789");
  ReadableFile f;
  ASSERT_FALSE(f.open(at("r")));
  EXPECT_EQ(f.size(), 10u);
  char buf[8];
  std::size_t got = 0;
  // Only 4 of the 10 bytes lie at or after offset 6, so a request for 8 succeeds with got = 4:
  // reaching the end is a short read, not an error.
  ASSERT_FALSE(f.readAt(6, buf, sizeof buf, got));
  EXPECT_EQ(std::string(buf, got), "6789");
  ASSERT_FALSE(f.readAt(0, buf, 3, got));
  EXPECT_EQ(std::string(buf, got), "012");
  EXPECT_TRUE(f.open(at("missing")).isNotFound());
}

TEST_F(FsTest, StagedFileBelowCreatesAndReplacesOnlyOnCommit) {
  FolderBelow below;
  ASSERT_FALSE(below.open(at("")));
  {
    StagedFileBelow f;
    ASSERT_FALSE(f.open(below, test::placed(at(""), at("new")), 0644));
    ASSERT_FALSE(f.write("hello", 5));
    EXPECT_TRUE(queryAttributes(at("new")).isNotFound()) << "nothing at the target before commit";
    ASSERT_FALSE(f.commit());
  }
  EXPECT_EQ(get("new"), "hello");
  EXPECT_EQ(names(), std::vector<std::string>{"new"});

  // Longer than what is written over it later, so that overwriting in place without truncating
  // would leave a visible tail.
  put("old", "a much longer old content");
  {
    StagedFileBelow f;
    ASSERT_FALSE(f.open(below, test::placed(at(""), at("old")), 0644));
    ASSERT_FALSE(f.write("short", 5));
    EXPECT_EQ(get("old"), "a much longer old content");
    // Dropped without commit: the old file stays and the new one goes.
  }
  EXPECT_EQ(get("old"), "a much longer old content");
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "old"}));
  {
    StagedFileBelow f;
    ASSERT_FALSE(f.open(below, test::placed(at(""), at("old")), 0644));
    ASSERT_FALSE(f.write("short", 5));
    ASSERT_FALSE(f.commit());
  }
  EXPECT_EQ(get("old"), "short");
  // The exact listing also shows that no staged file is left under another name, after a commit as
  // after a drop.
  EXPECT_EQ(names(), (std::vector<std::string>{"new", "old"}));
}

TEST_F(FsTest, StagedFileBelowFailsWhereAPlainWriteWould) {
  FolderBelow below;
  ASSERT_FALSE(below.open(at("")));
  stdfs::create_directory(native(at("dir")));
  put("dir" + std::string(1, sep) + "inner", "i");
  StagedFileBelow f;
  // The failure has to come from open, before any content is written. A folder at the target is
  // reported as something other than missing, while a missing parent below is reported as not
  // found.
  const Error onFolder = f.open(below, test::placed(at(""), at("dir")), 0644);
  EXPECT_TRUE(onFolder);
  EXPECT_FALSE(onFolder.isNotFound());
  EXPECT_TRUE(f.open(below, test::placed(at(""), at("no-dir") + sep + "x"), 0644).isNotFound())
      << "parents are not created";
  EXPECT_TRUE(queryAttributes(at("no-dir")).isNotFound());
  EXPECT_EQ(names(), std::vector<std::string>{"dir"});
  EXPECT_EQ(names("dir"), std::vector<std::string>{"inner"});
}

TEST_F(FsTest, StagedFileBelowKeepsAReadOnlyTarget) {
  FolderBelow below;
  ASSERT_FALSE(below.open(at("")));
#ifndef _WIN32
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write any file";
#endif
  put("ro", "old");
  stdfs::permissions(native(at("ro")), stdfs::perms::owner_read);
  StagedFileBelow f;
  // On POSIX a rename over a read-only file needs only write permission on the folder and would
  // succeed, so open itself has to refuse a target that may not be written.
  EXPECT_TRUE(f.open(below, test::placed(at(""), at("ro")), 0644));
  EXPECT_EQ(get("ro"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"ro"});
}

#ifndef _WIN32
TEST_F(FsTest, StagedFileBelowModes) {
  FolderBelow below;
  ASSERT_FALSE(below.open(at("")));
  // The mask can be read only by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  {
    StagedFileBelow f;
    ASSERT_FALSE(f.open(below, test::placed(at(""), at("new")), 0644));
    ASSERT_FALSE(f.commit());
  }
  struct stat st;
  ASSERT_EQ(::stat(at("new").c_str(), &st), 0);
  // A new file gets the requested mode less the mask: with a mask of 077, 0644 becomes 0600.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);

  // Replacing keeps the mode the file had, as truncating it in place would.
  put("private", "p");
  ASSERT_EQ(::chmod(at("private").c_str(), 0600), 0);
  {
    StagedFileBelow f;
    ASSERT_FALSE(f.open(below, test::placed(at(""), at("private")), 0644));
    ASSERT_FALSE(f.commit());
  }
  ASSERT_EQ(::stat(at("private").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}
#endif

// Records each close, so that a resource closed twice, never, or while still
// in use shows.
struct LoggedTraits {
  using Value = int;
  // Shared by all handles of this type and by both tests below, so each test clears it first.
  static inline std::vector<int> closed;
  // 0 stands for "nothing held", so the tests use other numbers for their resources.
  static constexpr int invalid() { return 0; }
  static void close(int value) { closed.push_back(value); }
};
using Logged = UniqueHandle<LoggedTraits>;

// The log is checked in order: 8 closes when c takes over 7, and 7 closes at the end of the scope.
// The emptied a and b and the invalid handle must add nothing, or a 0 or a second 7 would appear.
TEST(UniqueHandle, EachResourceIsClosedOnceByItsLastOwner) {
  LoggedTraits::closed.clear();
  {
    Logged a(7);
    Logged b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), 7);
    Logged c(8);
    c = std::move(b);  // 8 goes now; 7 moves on
    EXPECT_FALSE(b);
    EXPECT_EQ(LoggedTraits::closed, std::vector<int>{8});
    // The reference makes the self-move less plain to compilers, which warn about a direct one.
    Logged& same = c;
    c = std::move(same);
    EXPECT_EQ(c.get(), 7) << "moved onto itself, a handle stays open and owned";
    EXPECT_EQ(LoggedTraits::closed, std::vector<int>{8});
    const Logged failed(LoggedTraits::invalid());  // a failed open holds nothing
  }
  EXPECT_EQ(LoggedTraits::closed, (std::vector<int>{8, 7}));
}

// 1 is released and so never logged. reset(2) finds an empty handle and closes nothing, reset(3)
// closes 2, put() closes 3 before the slot is filled, and 4 closes at the end of the scope.
TEST(UniqueHandle, ReleaseHandsOverWhileResetAndPutCloseWhatWasHeld) {
  LoggedTraits::closed.clear();
  {
    Logged a(1);
    EXPECT_EQ(a.release(), 1);
    EXPECT_FALSE(a);
    a.reset(2);
    a.reset(3);
    *a.put() = 4;  // an out-parameter fills the emptied slot
    EXPECT_EQ(a.get(), 4);
    EXPECT_EQ(LoggedTraits::closed, (std::vector<int>{2, 3}));
  }
  EXPECT_EQ(LoggedTraits::closed, (std::vector<int>{2, 3, 4}));
}

}  // namespace
}  // namespace zq::platform

// Large blocks (mapped on their own on Linux) and small ones both hold what
// is written to them to their last byte.
TEST(QuickBlockMemory, LargeAndSmallBlocksHoldTheirBytes) {
  zq::BlockMemory& memory = zq::platform::quickBlockMemory();
  for (const std::size_t size : {std::size_t{100}, std::size_t{9} << 20}) {
    char* block = memory.allocate(size);
    ASSERT_NE(block, nullptr);
    block[0] = 'a';
    block[size - 1] = 'z';
    EXPECT_EQ(block[0] + block[size - 1], 'a' + 'z');
    memory.release(block, size);
  }
}

// A buffer that grows from small through large blocks keeps every byte it
// held, however the memory made the block larger.
TEST(QuickBlockMemory, GrowingBufferKeepsItsContent) {
  zq::TextBuffer buffer(zq::platform::quickBlockMemory());
  std::string expected;
  std::string piece(std::size_t{1} << 16, ' ');
  for (int i = 0; expected.size() < (std::size_t{40} << 20); ++i) {
    // Every 997th byte gets the round's letter, so a piece that is lost or lands in a neighbour's
    // place shows. Reaching 40 MiB in pieces of 64 KiB takes 640 rounds.
    for (std::size_t k = 0; k < piece.size(); k += 997) piece[k] = static_cast<char>('a' + i % 26);
    buffer.append(piece);
    expected += piece;
  }
  ASSERT_EQ(buffer.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a failure does not print 40 MiB of text.
  EXPECT_TRUE(buffer.view() == expected);
}

#ifndef _WIN32
// When the addresses behind a block are taken, growing moves its pages to a
// fresh huge-page boundary; the content comes along and the new end is usable.
TEST(MappedBlocks, GrowMovesTheBlockWhenItsEndIsTaken) {
  const std::size_t size = std::size_t{6} << 20;
  const std::size_t larger = std::size_t{20} << 20;
  char* block = zq::platform::mapBlock(size);
  ASSERT_NE(block, nullptr);
  // Marks one byte in each 4096-byte page, 1536 pages in all; the value wraps after 256 pages, and
  // the check after growing wraps the same way.
  for (std::size_t i = 0; i < size; i += 4096) block[i] = static_cast<char>(i / 4096);
  // The end of the mapping is taken from blockLength, not from the requested size, because the
  // blocker has to sit directly behind what is mapped.
  char* behind = block + zq::platform::blockLength(size);
  void* blocker =
      ::mmap(behind, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  ASSERT_TRUE(blocker == behind || errno == EEXIST);  // taken either way

  char* grown = zq::platform::growBlock(block, size, larger);
  ASSERT_NE(grown, nullptr);
  EXPECT_NE(grown, block);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grown) % (std::size_t{2} << 20), 0u);
  bool same = true;
  for (std::size_t i = 0; i < size; i += 4096) same &= grown[i] == static_cast<char>(i / 4096);
  EXPECT_TRUE(same);
  grown[larger - 1] = 'z';
  EXPECT_EQ(grown[larger - 1], 'z');
  // growBlock has taken over the old block, so only the grown one is unmapped, with its new size.
  zq::platform::unmapBlock(grown, larger);
  if (blocker == behind) ::munmap(blocker, 4096);
}

// The helper that fills in a fresh block's pages from its end changes none of
// its bytes: what the owner writes meanwhile stays, the rest reads as zeros.
TEST(MappedBlocks, PrefaultKeepsTheBytes) {
  const std::size_t size = std::size_t{32} << 20;
  char* block = zq::platform::mapBlock(size);
  ASSERT_NE(block, nullptr);
  const std::size_t length = zq::platform::blockLength(size);
  zq::platform::prefaultFromEnd(block, length);
  // The values run from 1 to 251 and are never 0, so a byte wiped by the helper cannot pass for a
  // written one. Only the front half is written, while the helper comes from the other end.
  for (std::size_t i = 0; i < length / 2; i += 512) block[i] = static_cast<char>(1 + i / 512 % 251);
  // Has to come before the block is unmapped, since the helper works on these same pages.
  zq::platform::stopPrefault(block, length);
  bool written = true;
  bool zeros = true;
  for (std::size_t i = 0; i < length; i += 512) {
    if (i < length / 2) written &= block[i] == static_cast<char>(1 + i / 512 % 251);
    if (i >= length / 2) zeros &= block[i] == 0;
  }
  EXPECT_TRUE(written);
  EXPECT_TRUE(zeros);
  zq::platform::unmapBlock(block, size);
}
#endif
