// The table image: a file read whole, in parts on a large file, and what a
// file shorter than the image or a failed read gives.
#include "runtime/table/table_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/scratch_dir.h"

namespace lb::table {
namespace {

// Bytes that differ from one 4 KiB page to the next, so that a part read to
// the wrong place shows.
std::string patterned(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  return s;
}

TEST(TableImage, ReadsTheFileWholeInOneOrSeveralParts) {
  struct Case {
    size_t file, image;  // bytes of the file and of the image it is read into
  };
  const size_t mib = size_t{1} << 20;
  const Case cases[] = {
      {1000, 1000},                      // one part
      {40 * mib + 123, 40 * mib + 123},  // several parts, the last one short of a huge page
      {17 * mib, 40 * mib},              // the file shrank: the parts after its end read nothing
      {33 * mib + 5, 40 * mib},          // it ends inside a later part
  };
  testing::ScratchDir dir;
  for (const Case& c : cases) {
    const std::string bytes = patterned(c.file);
    dir.write("t.dbf", bytes);
    const int fd = ::open(dir.file("t.dbf").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TableImage image;
    ASSERT_TRUE(image.resize(c.image));
    EXPECT_EQ(image.read_from(fd), static_cast<int64_t>(c.file)) << c.file;
    EXPECT_EQ(std::memcmp(image.data(), bytes.data(), c.file), 0) << c.file;
    ::close(fd);
  }
}

TEST(TableImage, AFailedReadGivesItsError) {
  for (size_t size : {size_t{100}, size_t{20} << 20}) {
    TableImage image;
    ASSERT_TRUE(image.resize(size));
    EXPECT_EQ(image.read_from(-1), -EBADF) << size;
  }
}

}  // namespace
}  // namespace lb::table
