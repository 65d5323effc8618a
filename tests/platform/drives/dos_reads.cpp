/*
 * Reads through a DOS handle in pieces of 512 bytes until a read moves nothing.
 */
#include "platform/drives/dos_reads.h"

#include <gtest/gtest.h>

#include "platform/dos.h"

std::string readAll(std::string_view path) {
  int handle = dosOpen(path);
  if (handle < 0) return "(cannot open)";
  std::string contents;
  char buffer[512];
  int moved;
  while ((moved = dosRead(handle, buffer, sizeof buffer)) > 0) contents.append(buffer, moved);
  // A negative count also ends the loop, and fails the test here.
  EXPECT_EQ(moved, 0);
  EXPECT_TRUE(dosClose(handle));
  return contents;
}
