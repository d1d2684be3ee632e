/*
 * Checks that a trace line is a zero-padded date and time, one space, the text unchanged and a
 * newline.
 */
#include "core/trace_format.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// std::tm counts years from 1900 and months from 0, so January 2026 is stored as 126 and 0.
std::tm at(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

TEST(TraceFormat, PadsEveryField) {
  EXPECT_EQ(zq::formatTraceLine(at(2026, 1, 5, 3, 4, 9), "extracting Alpha.zip"),
            "2026/01/05 03:04:09 extracting Alpha.zip\n");
  EXPECT_EQ(zq::formatTraceLine(at(1999, 12, 31, 23, 59, 60), ""), "1999/12/31 23:59:60 \n");
  EXPECT_EQ(zq::formatTraceLine(at(987, 10, 10, 0, 0, 0), "x"), "0987/10/10 00:00:00 x\n");
}

TEST(TraceFormat, TextKeptAsItIs) {
  // The "%s" would show if the text were ever used as a format string.
  const std::string text = "a\nb %s \xFF";
  EXPECT_EQ(zq::formatTraceLine(at(2026, 6, 7, 8, 9, 10), text),
            "2026/06/07 08:09:10 " + text + "\n");
}

}  // namespace
