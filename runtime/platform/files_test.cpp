// FERASE and FRENAME: files and links are removed and renamed, folders never.
#include "runtime/platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace lb::platform {
namespace {

// Empty and filled folders are kept apart because some calls, such as C's remove, delete an empty
// folder but refuse a filled one.
enum class Kind { File, LinkToFile, LinkToFolder, BrokenLink, EmptyFolder, Folder };

// Makes `name` in `dir` as `kind`; the targets of links are "alvo" (a file)
// and "pasta" (a folder).
void make(const testing::ScratchDir& dir, const std::string& name, Kind kind) {
  const std::string path = dir.file(name);
  switch (kind) {
    case Kind::File:
      dir.write(name, "bytes");
      break;
    case Kind::LinkToFile:
      dir.write("alvo", "target");
      // The link text is relative, so it is resolved from the scratch folder the link lies in.
      ASSERT_EQ(::symlink("alvo", path.c_str()), 0);
      break;
    case Kind::LinkToFolder:
      ASSERT_EQ(::mkdir(dir.file("pasta").c_str(), 0755), 0);
      ASSERT_EQ(::symlink("pasta", path.c_str()), 0);
      break;
    case Kind::BrokenLink:
      // Nothing creates "nada", so the link exists while its target does not.
      ASSERT_EQ(::symlink("nada", path.c_str()), 0);
      break;
    case Kind::EmptyFolder:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      break;
    case Kind::Folder:
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
      dir.write(name + "/dentro", "x");
      break;
  }
}

// Hides the function of the same name in files.h within this unnamed namespace. That one follows
// links; this one uses lstat, so a link to a folder gives false and cannot pass for a folder that
// was kept.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Case {
  const char* what;
  Kind kind;
  bool acts;  // removed or renamed
};

// The same table serves erasing and renaming, since both act on the entry itself: each kind of
// link is acted on, whatever it points to.
const std::vector<Case> kCases = {
    {"a file", Kind::File, true},
    {"a link to a file", Kind::LinkToFile, true},
    {"a link to a folder", Kind::LinkToFolder, true},
    {"a broken link", Kind::BrokenLink, true},
    {"an empty folder", Kind::EmptyFolder, false},
    {"a folder", Kind::Folder, false},
};

TEST(FileNames, EraseRemovesFilesAndLinksNeverFolders) {
  // Both functions must give the same results, so they run through the same cases by pointer.
  const struct {
    const char* name;
    bool (*erase)(const std::string&);
  } ways[] = {{"erase_file", erase_file}, {"erase_file_in_background", erase_file_in_background}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    for (const Case& c : kCases) {
      // A new folder for each case, since every case uses the same name and a folder that was
      // rightly kept would block the next one.
      testing::ScratchDir dir;
      make(dir, "relat1.DOC", c.kind);
      const std::string path = dir.file("relat1.DOC");
      EXPECT_EQ(way.erase(path), c.acts) << c.what;
      struct stat st {};
      // lstat still finds a broken link, which stat would report as missing even if it had not
      // been removed.
      EXPECT_EQ(::lstat(path.c_str(), &st) != 0, c.acts) << c.what;
      // What a link pointed to stays.
      if (c.kind == Kind::LinkToFile) {
        EXPECT_EQ(dir.read("alvo"), "target");
      }
      if (c.kind == Kind::LinkToFolder) {
        EXPECT_TRUE(is_folder(dir.file("pasta")));
      }
    }
    testing::ScratchDir dir;
    EXPECT_FALSE(way.erase(dir.file("nenhum"))) << "nothing of that name";
    // A file large enough to be freed by a thread of its own: its name is
    // gone at once, and the same name takes a new file.
    dir.write("relat1.DOC", std::string(size_t{3} << 20, 'x'));
    // 3 MiB is over the 1 MiB from which the background variant hands the close to a thread; the
    // few bytes of the cases above stay below it.
    EXPECT_TRUE(way.erase(dir.file("relat1.DOC")));
    EXPECT_FALSE(dir.exists("relat1.DOC"));
    dir.write("relat1.DOC", "novo");
    EXPECT_EQ(dir.read("relat1.DOC"), "novo");
  }
}

TEST(FileNames, RenameMovesFilesAndLinksNeverFolders) {
  for (const Case& c : kCases) {
    {
      SCOPED_TRACE(std::string(c.what) + " renamed");
      testing::ScratchDir dir;
      make(dir, "relat1.TXT", c.kind);
      EXPECT_EQ(rename_file(dir.file("relat1.TXT"), dir.file("relat1.DOC")), c.acts);
      struct stat st {};
      // Together with the next check, exactly one of the two names exists afterwards: the new one
      // after a rename, the old one after a refusal.
      EXPECT_EQ(::lstat(dir.file("relat1.DOC").c_str(), &st) == 0, c.acts);
      EXPECT_EQ(::lstat(dir.file("relat1.TXT").c_str(), &st) == 0, !c.acts);
    }
    {
      SCOPED_TRACE(std::string(c.what) + " under the new name");
      testing::ScratchDir dir;
      dir.write("relat1.TXT", "listing");
      make(dir, "relat1.DOC", c.kind);
      // A link to a folder is not counted here: it is replaced like a file, and just real folders
      // block the new name.
      const bool folder = c.kind == Kind::EmptyFolder || c.kind == Kind::Folder;
      EXPECT_EQ(rename_file(dir.file("relat1.TXT"), dir.file("relat1.DOC")), !folder);
      // The listing must survive either way, under its old name when the rename was refused and
      // under the new one otherwise.
      EXPECT_EQ(dir.read(folder ? "relat1.TXT" : "relat1.DOC"), "listing");
      if (folder) {
        EXPECT_TRUE(is_folder(dir.file("relat1.DOC")));
      }
    }
  }
  testing::ScratchDir dir;
  EXPECT_FALSE(rename_file(dir.file("nenhum"), dir.file("outro"))) << "nothing of that name";
}

}  // namespace
}  // namespace lb::platform
