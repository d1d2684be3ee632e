#pragma once

#include <cstddef>

// Anonymous memory for large buffers that fills quickly the first time: a
// large block starts on a huge-page boundary and the kernel is asked for huge
// pages, so that its first write does not take a page fault per 4 KB.
namespace zq::platform {

// The length that mapBlock maps for `size` bytes: whole huge pages from one
// huge page on, else `size`.
std::size_t blockLength(std::size_t size);
// A block of blockLength(size) bytes, or nullptr when it cannot be mapped.
char* mapBlock(std::size_t size);
// Gives back a block that mapBlock(size) returned.
void unmapBlock(char* block, std::size_t size);
// Turns a block that mapBlock(size) returned into one that mapBlock(larger)
// would have returned, with the same content: the kernel extends the
// mapping in place or moves its pages, and nothing is copied or touched.
// nullptr (the block untouched) when that fails.
char* growBlock(char* block, std::size_t size, std::size_t larger);

}  // namespace zq::platform
