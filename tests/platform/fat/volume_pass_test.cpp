// A pass of the FAT volume code: a whole disk's new files, or a move's deletions, written once
// each part of the disk; everything but the file data held in memory until the commit; and the
// order of the commit's writes, judged by cutting the disk off after each of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_types.h"
#include "platform/fat/directory.h"
#include "platform/fat/directory_order.h"
#include "platform/fat/long_names.h"
#include "platform/fat/pass_writes.h"
#include "platform/fat/volume.h"
#include "platform/fat/volume_fixture.h"
#include "support/fat_texts.h"

namespace {

// What the volume code did to the medium, in order.
struct Event {
  enum Kind { write, writeOut, sync } kind;
  uint64_t offset = 0;
  size_t count = 0;
};

// A disk in memory that notes every write (past the cache or not) and sync, and takes only
// `allowed` writes: after them every write fails, as when the program is stopped there.
class NotingMedium : public MemoryMedium {
 public:
  explicit NotingMedium(std::vector<uint8_t> bytes,
                        size_t allowed = std::numeric_limits<size_t>::max())
      : MemoryMedium(std::move(bytes)), writesAllowed(allowed) {}

  bool write(uint64_t offset, const uint8_t* buffer, size_t count) override {
    return note(Event::write, offset, buffer, count);
  }
  bool writeOut(uint64_t offset, const uint8_t* buffer, size_t count) override {
    return note(Event::writeOut, offset, buffer, count);
  }
  bool sync() override {
    events.push_back({Event::sync});
    return true;
  }

  std::vector<Event> events;

 private:
  bool note(Event::Kind kind, uint64_t offset, const uint8_t* buffer, size_t count) {
    if (writes++ >= writesAllowed) return false;
    events.push_back({kind, offset, count});
    return MemoryMedium::write(offset, buffer, count);
  }

  size_t writesAllowed;
  size_t writes = 0;
};

std::unique_ptr<FatVolume> mounted(Medium& medium) {
  MountResult result = FatVolume::mount(medium);
  EXPECT_EQ(result.error, MountError::none) << mountErrorText(result.error);
  return std::move(result.volume);
}

constexpr uint64_t rootStart = 19 * 512;  // of a 1.44 MB floppy
constexpr uint64_t dataStart = 33 * 512;
constexpr uint64_t trackBytes = 18 * 512;

struct PassFile {
  std::string shortName;
  std::string longName;
  std::string data;
};

// Files with long names of three and four parts, so that many of them straddle two root
// sectors.
std::vector<PassFile> passFiles(size_t count, uint32_t seed) {
  std::vector<PassFile> files;
  for (size_t n = 0; n < count; ++n) {
    std::string number = std::to_string(n + 10);
    files.push_back({"FILENU~1.DAT",
                     "File number " + number + " with a long name" + std::string(n % 3 * 5, 'x') +
                         ".dat",
                     patterned(100 + (n * 7919) % 9000, seed + static_cast<uint32_t>(n))});
  }
  return files;
}

// Creates and writes the files; false at the first call that fails.
bool writeFiles(FatVolume& volume, const std::vector<PassFile>& files) {
  for (const PassFile& file : files) {
    std::string name = file.shortName;
    FatFile open;
    if (volume.createNewFile(name, nameOnDisk(name, file.longName), open) != FatError::none) {
      return false;
    }
    auto bytes = reinterpret_cast<const uint8_t*>(file.data.data());
    uint32_t size = static_cast<uint32_t>(file.data.size());
    if (volume.writeFile(open, bytes, size) != static_cast<int32_t>(size)) return false;
    if (volume.closeFile(open) != FatError::none) return false;
  }
  return true;
}

// The files the volume lists, by long name, with what they read back as; a file without its
// long name is listed under its short one.
std::vector<std::pair<std::string, std::string>> listed(FatVolume& volume) {
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<RootEntry> entries = volume.rootEntries().value_or(std::vector<RootEntry>{});
  for (const RootEntry& entry : entries) {
    files.emplace_back(entry.longName.empty() ? entry.name : entry.longName,
                       readWholeFile(volume, entry.name).value_or("<unreadable>"));
  }
  return files;
}

}  // namespace

TEST(FatPass, ADisksCopiesWriteEachPartOfTheDiskOnce) {
  const std::vector<uint8_t> start = blankImage(1440);
  NotingMedium medium(start);
  std::unique_ptr<FatVolume> volume = mounted(medium);
  const std::vector<PassFile> files = passFiles(40, 1);
  ASSERT_EQ(volume->beginPass(), FatError::none);
  ASSERT_TRUE(writeFiles(*volume, files));

  // Only data has gone out, past the cache, a track at a most at a time, in cluster order.
  std::set<uint64_t> sectorsWritten;
  uint64_t lastEnd = 0;
  for (const Event& event : medium.events) {
    ASSERT_EQ(event.kind, Event::writeOut) << "nothing but data before the commit";
    EXPECT_GE(event.offset, dataStart);
    EXPECT_GE(event.offset, lastEnd) << "in cluster order";
    EXPECT_EQ(event.offset / trackBytes, (event.offset + event.count - 1) / trackBytes)
        << "within one track";
    lastEnd = event.offset + event.count;
    for (uint64_t at = event.offset; at < lastEnd; at += 512) {
      EXPECT_TRUE(sectorsWritten.insert(at).second) << "sector " << at / 512 << " written twice";
    }
  }
  EXPECT_LT(medium.events.size(), 50u) << "whole tracks, not a write per file";
  EXPECT_TRUE(std::equal(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(dataStart),
                         medium.bytes().begin()))
      << "the FAT and the directory wait for the commit";

  // The volume shows the pass as it stands: the verify reads the copies back from the disk.
  std::vector<std::pair<std::string, std::string>> expected;
  for (const PassFile& file : files) expected.emplace_back(file.longName, file.data);
  EXPECT_EQ(listed(*volume), expected);
  ASSERT_FALSE(medium.events.empty());
  EXPECT_EQ(medium.events.back().kind, Event::sync) << "data read back is synced first";
  size_t beforeCommit = medium.events.size();

  ASSERT_EQ(volume->commitPass(), FatError::none);
  EXPECT_FALSE(volume->inPass());
  std::vector<Event> commit(medium.events.begin() + static_cast<std::ptrdiff_t>(beforeCommit),
                            medium.events.end());
  // Both FAT copies in one write, a sync, the directory in its steps, a sync after each.
  ASSERT_GE(commit.size(), 4u);
  EXPECT_EQ(commit[0].kind, Event::write);
  EXPECT_EQ(commit[0].offset, 512u);
  EXPECT_GT(commit[0].offset + commit[0].count, 10u * 512) << "the second copy too";
  EXPECT_EQ(commit[1].kind, Event::sync);
  for (size_t i = 2; i < commit.size(); i += 2) {
    EXPECT_EQ(commit[i].kind, Event::write);
    EXPECT_GE(commit[i].offset, rootStart);
    EXPECT_LT(commit[i].offset, dataStart);
    ASSERT_LT(i + 1, commit.size());
    EXPECT_EQ(commit[i + 1].kind, Event::sync);
  }
  EXPECT_LE(commit.size(), 6u) << "the directory in at most two steps";
  size_t syncs = static_cast<size_t>(std::count_if(
      medium.events.begin(), medium.events.end(), [](const Event& e) { return e.kind == Event::sync; }));
  EXPECT_LE(syncs, 4u) << "a few syncs for the disk, not two a file";

  MemoryMedium after(medium.bytes());
  std::unique_ptr<FatVolume> again = mounted(after);
  EXPECT_EQ(listed(*again), expected);
  EXPECT_EQ(volumeProblems(after.bytes()), std::vector<std::string>{});
  EXPECT_EQ(lostClusters(after.bytes()), 0u);
  RawVolume raw(after.bytes());
  std::vector<uint32_t> firsts;
  std::vector<RootEntry> entries = again->rootEntries().value();
  for (const RootEntry& entry : entries) {
    std::string fields = entry.name.substr(0, entry.name.find('.'));
    fields.resize(8, ' ');
    fields += "DAT";
    firsts.push_back(entryCluster(after.bytes(), raw.entryOffset(after.bytes(), fields.c_str())));
  }
  EXPECT_TRUE(std::is_sorted(firsts.begin(), firsts.end())) << "the files in table order";
  EXPECT_EQ(firsts.front(), 2u) << "first fit";
}

TEST(FatPass, EverythingButTheDataWaitsInMemoryForTheCommit) {
  const std::vector<uint8_t> start = blankImage(1440);
  NotingMedium medium(start);
  std::unique_ptr<FatVolume> volume = mounted(medium);
  ASSERT_EQ(writeWholeFile(*volume, "OLD.TXT", patterned(3000, 1)), FatError::none);
  const std::vector<uint8_t> held = medium.bytes();
  uint32_t free = volume->freeClusters();

  ASSERT_EQ(volume->beginPass(), FatError::none);
  ASSERT_TRUE(writeFiles(*volume, {{"BAD.DAT", "", patterned(5000, 2)},
                                   {"GOOD.DAT", "", patterned(700, 3)}}));
  EXPECT_EQ(volume->freeClusters(), free - 10 - 2);
  // A copy that failed its verify leaves the pass: its clusters and its slot are free again.
  EXPECT_EQ(volume->removeFile("BAD.DAT"), FatError::none);
  EXPECT_EQ(volume->freeClusters(), free - 2);
  EXPECT_EQ(volume->setAttributes("GOOD.DAT", attrArchive | attrReadOnly), FatError::none);
  EXPECT_EQ(volume->removeFile("OLD.TXT"), FatError::none);
  EXPECT_EQ(volume->freeClusters(), free - 2) << "a deleted file's clusters wait for the commit";
  EXPECT_EQ(readWholeFile(*volume, "OLD.TXT"), std::nullopt);
  FatFile file;
  EXPECT_EQ(volume->createFile("GOOD.DAT", file), FatError::accessDenied);
  EXPECT_EQ(volume->writeVolumeLabel("LABEL"), FatError::accessDenied);
  ASSERT_TRUE(writeFiles(*volume, {{"NEW.DAT", "", patterned(100, 4)}}));
  EXPECT_TRUE(std::equal(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(dataStart),
                         medium.bytes().begin()));

  ASSERT_EQ(volume->commitPass(), FatError::none);
  EXPECT_EQ(volume->freeClusters(), free + 6 - 2 - 1);
  MemoryMedium after(medium.bytes());
  std::unique_ptr<FatVolume> again = mounted(after);
  // NEW.DAT took the slot BAD.DAT left, the first free.
  EXPECT_EQ(listed(*again), (std::vector<std::pair<std::string, std::string>>{
                                {"NEW.DAT", patterned(100, 4)}, {"GOOD.DAT", patterned(700, 3)}}));
  uint8_t attributes = 0;
  ASSERT_EQ(again->getAttributes("GOOD.DAT", attributes), FatError::none);
  EXPECT_EQ(attributes, attrArchive | attrReadOnly);
  EXPECT_EQ(volumeProblems(after.bytes()), std::vector<std::string>{});
  EXPECT_EQ(lostClusters(after.bytes()), 0u);
  std::vector<RootEntry> entries = again->rootEntries().value();
  EXPECT_EQ(entries.size(), 2u);
  // OLD.TXT's slot stays deleted on the disk until the commit: the new files go behind it.
  EXPECT_EQ(after.bytes()[rootStart], entryDeleted);
}

// The pass as a writer of its own, without a volume over it: what it is given waits in memory
// (the directory as the calls see it, the FAT) but the file data, and its commit writes the
// data, the FAT, then the directory, a sync after each.
TEST(FatPass, OnItsOwnThePassHoldsTheDirectoryAndTheFatForItsCommit) {
  const std::vector<uint8_t> start = blankImage(1440);
  NotingMedium medium(start);
  LayoutCheck check = checkBootSector(start.data(), 512, start.size());
  ASSERT_EQ(check.error, MountError::none);
  VolumeState state(medium, check.layout, FatTable::load(medium, check.layout).value());
  std::unique_ptr<PassWrites> pass = PassWrites::begin(state);
  ASSERT_NE(pass, nullptr);

  const std::string data = "twelve bytes";
  Directory root{rootExtent(state.layout), {}};
  ASSERT_TRUE(pass->read(state, root));
  uint8_t* entry = root.entry(0);
  std::copy_n("FILE    TXT", 11, entry);
  entry[dirAttributes] = attrArchive;
  storeWord(entry + dirFirstCluster, 2);
  storeDword(entry + dirFileSize, static_cast<uint32_t>(data.size()));
  ASSERT_TRUE(pass->writeSlots(state, root, 0, 1));
  pass->created(root, 0, 1);
  state.fat.set(2, state.fat.endOfChainMark());
  pass->clusterTaken(2);
  ASSERT_TRUE(pass->writeData(state, clusterOffset(state.layout, 2),
                              reinterpret_cast<const uint8_t*>(data.data()), data.size()));
  FatFile file;
  file.cluster = 2;
  file.size = static_cast<uint32_t>(data.size());
  ASSERT_EQ(pass->storeChain(state, file), FatError::none);

  Directory seen{rootExtent(state.layout), {}};
  ASSERT_TRUE(pass->read(state, seen));
  EXPECT_EQ(listedName(seen.entry(0)), "FILE.TXT") << "the calls see the pass's directory";
  ASSERT_TRUE(pass->beforeRead(state)) << "the data goes out before it is read";
  EXPECT_TRUE(std::equal(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(dataStart),
                         medium.bytes().begin()))
      << "nothing but data before the commit";
  medium.events.clear();

  ASSERT_EQ(pass->commit(state), FatError::none);
  std::vector<Event> writes;
  for (const Event& event : medium.events) {
    if (event.kind != Event::sync) writes.push_back(event);
  }
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_LT(writes[0].offset, rootStart) << "the FAT copies first";
  EXPECT_EQ(writes[1].offset, rootStart) << "then the directory";
  EXPECT_EQ(medium.events.back().kind, Event::sync);
  MemoryMedium after(medium.bytes());
  std::unique_ptr<FatVolume> volume = mounted(after);
  EXPECT_EQ(readWholeFile(*volume, "FILE.TXT"), data);
  EXPECT_EQ(volumeProblems(after.bytes()), std::vector<std::string>{});
}

// A program stopped after any write of a pass, the copies' or a move's deletions, leaves every
// file whole under its long name, or not there; at worst lost clusters and parts no one shows.
TEST(FatPass, AStopAfterAnyWriteLeavesEveryFileWholeUnderItsLongName) {
  const std::vector<PassFile> old = passFiles(12, 100);
  std::vector<uint8_t> withFiles = blankImage(1440);
  {
    MemoryMedium medium(withFiles);
    std::unique_ptr<FatVolume> volume = mounted(medium);
    ASSERT_TRUE(writeFiles(*volume, old));
    withFiles = medium.bytes();
  }
  const std::vector<PassFile> fresh = passFiles(20, 200);
  struct Case {
    const char* what;
    const std::vector<uint8_t>& start;
    bool copy;  // else the move's deletions
  };
  const Case cases[] = {{"the copies onto a blank disk", blankImage(1440), true},
                        {"a move's deletions", withFiles, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto scenario = [&](FatVolume& volume) {
      if (volume.beginPass() != FatError::none) return;
      if (c.copy) {
        writeFiles(volume, fresh);
      } else {
        std::vector<RootEntry> entries = volume.rootEntries().value();
        for (const RootEntry& entry : entries) volume.removeFile(entry.name);
      }
      volume.commitPass();
    };
    NotingMedium counting(c.start);
    scenario(*mounted(counting));
    size_t total = counting.events.size();
    ASSERT_GE(total, 4u);
    std::set<std::pair<std::string, std::string>> known;
    for (const PassFile& file : c.copy ? fresh : old) known.insert({file.longName, file.data});
    for (size_t allowed = 0; allowed <= total; ++allowed) {
      NotingMedium cut(c.start, allowed);
      scenario(*mounted(cut));
      SCOPED_TRACE("stopped after write " + std::to_string(allowed) + " of " + std::to_string(total));
      EXPECT_EQ(volumeProblems(cut.bytes()), std::vector<std::string>{});
      MemoryMedium after(cut.bytes());
      std::unique_ptr<FatVolume> again = mounted(after);
      EXPECT_FALSE(again->damaged());
      for (const auto& file : listed(*again)) {
        EXPECT_TRUE(known.count(file)) << file.first << " is not a whole file under its long name";
      }
    }
  }
}

// The steps of the directory's commit, on a root of two sectors (32 slots), each slot written
// as a letter: . never used, x deleted, p a long-name part, F a short entry, G bytes behind the
// end mark that were never cleared.
TEST(FatPass, TheDirectoryGoesOutInStepsThatNeverShowAFileWithoutItsLongName) {
  auto image = [](const std::string& slots) {
    std::vector<uint8_t> bytes(2 * 512, 0);
    for (size_t slot = 0; slot < slots.size(); ++slot) {
      uint8_t* entry = &bytes[slot * 32];
      switch (slots[slot]) {
        case 'x': entry[0] = entryDeleted; break;
        case 'p': entry[0] = 0x41, entry[11] = longNameAttributes; break;
        case 'F': entry[0] = 'F', entry[11] = attrArchive; break;
        case 'G': entry[0] = 'G'; break;
      }
    }
    return bytes;
  };
  auto letters = [](const std::vector<uint8_t>& bytes) {
    std::string slots;
    for (size_t at = 0; at < bytes.size(); at += 32) {
      uint8_t first = bytes[at];
      slots += first == 0 ? '.' : first == entryDeleted ? 'x' : first == 'G' ? 'G'
             : bytes[at + 11] == longNameAttributes ? 'p' : 'F';
    }
    return slots.substr(0, slots.find_last_not_of('.') + 1);
  };
  struct Case {
    const char* what;
    std::string before, after;
    std::vector<DirectoryChange> changes;
    std::vector<std::string> steps;
    uint32_t sectorBytes = 512;
  };
  const Case cases[] = {
      {"a new file within one sector", "", "pppF", {{0, 4, true}}, {"pppF"}},
      {"a new file whose parts begin in the sector before its entry", "pppFxxxxxxxxxx",
       "pppFxxxxxxxxxxpppppF", {{14, 6, true}},
       {"pppFxxxxxxxxxxppxxxx", "pppFxxxxxxxxxxpppppF"}},
      {"a new file over four sectors of 128 bytes between two in one", "", "FpppppppppppFF",
       {{0, 1, true}, {1, 12, true}, {13, 1, true}},
       {"FpppxxxxxxxxxF", "FpppppppxxxxxF", "FpppppppppppxF", "FpppppppppppFF"}, 128},
      {"a deleted file whose parts begin in the sector before its entry",
       "xxxxxxxxxxxxxxpppppF", "xxxxxxxxxxxxxxxxxxxx", {{14, 6, false}},
       {"xxxxxxxxxxxxxxppxxxx", "xxxxxxxxxxxxxxxxxxxx"}},
      {"new entries reaching over bytes behind the end mark that were never cleared",
       "FFFF................G", "FFFFpppFpppFppppFppF.G",
       {{4, 4, true}, {8, 4, true}, {12, 5, true}, {17, 3, true}},
       {"FFFF", "FFFFpppFpppFppppxppF.G", "FFFFpppFpppFppppFppF.G"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> shown;
    std::vector<std::vector<uint8_t>> steps =
        directorySteps(image(c.before), image(c.after), c.changes, c.sectorBytes);
    for (const std::vector<uint8_t>& step : steps) shown.push_back(letters(step));
    EXPECT_EQ(shown, c.steps);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), image(c.after));
  }
}

// A disk that keeps a new directory otherwise than it was written (its cache said yes, the disk
// holds something else): the commit reads it back and fails, so that no source is let go.
TEST(FatPass, TheCommitReadsTheNewDirectoriesBackFromTheDisk) {
  class ForgetfulMedium : public MemoryMedium {
   public:
    using MemoryMedium::MemoryMedium;
    bool readStable(uint64_t offset, uint8_t* buffer, size_t count, size_t ahead) override {
      if (!MemoryMedium::readStable(offset, buffer, count, ahead)) return false;
      if (offset == dataStart) buffer[64] = entryEnd;  // the new folder's first entry never came
      return true;
    }
  };
  for (bool forgets : {false, true}) {
    std::vector<uint8_t> blank = blankImage(1440);
    std::unique_ptr<MemoryMedium> medium =
        forgets ? std::make_unique<ForgetfulMedium>(blank) : std::make_unique<MemoryMedium>(blank);
    std::unique_ptr<FatVolume> volume = mounted(*medium);
    ASSERT_EQ(volume->beginPass(), FatError::none);
    std::string folder = "DOCS";
    ASSERT_EQ(volume->createFolder(folder, nameOnDisk("DOCS", "docs")), FatError::none);
    ASSERT_TRUE(writeFiles(*volume, {{"DOCS\\ONE.DAT", "", patterned(700, 1)}}));
    EXPECT_EQ(volume->commitPass(), forgets ? FatError::ioError : FatError::none);
  }
}
