/*
 * Checks how makeInputNames derives the observation file's name and the scan file's name from one
 * typed answer. The helper field() brings each answer to the blank-padded form that the call is
 * given, and two tables then compare both names, without and with a directory part. The last test
 * expects no result where an extension would run past the 16 characters.
 */
#include "input/file_names.h"

#include <gtest/gtest.h>

namespace lcfit {
namespace {

std::string field(std::string_view answer) {
  // Anything beyond 16 characters is cut off before the blanks are added.
  std::string text(answer.substr(0, 16));
  text.resize(kNameFieldLength, ' ');
  return text;
}

struct NamingCase {
  const char* answer;
  const char* observationFile;
  const char* scanFile;
};

TEST(InputNames, FollowTheNamingTable) {
  // The extension is written over the text from the first point or blank on, and what lies behind
  // it stays. So .SCN over STAR.DATA leaves the final A, and in MY STAR the .V replaces the blank
  // and the S, giving MY.VTAR.
  const NamingCase cases[] = {
      {"STAR", "STAR.V", "STAR.SCN"},
      {"STAR.DAT", "STAR.DAT", "STAR.SCN"},
      {"STAR.D", "STAR.D", "STAR.SCN"},
      {"STAR.DATA", "STAR.DATA", "STAR.SCNA"},
      {"B:STAR", "B:STAR.V", "B:STAR.SCN"},
      {"MY STAR", "MY.VTAR", "MY.SCNR"},
      {"ABCDEFGHIJKL", "ABCDEFGHIJKL.V", "ABCDEFGHIJKL.SCN"},
      {"STAR.SCN", "STAR.SCN", "STAR.SCN"},
  };
  for (const NamingCase& c : cases) {
    const auto names = makeInputNames(field(c.answer));
    ASSERT_TRUE(names.has_value()) << c.answer;
    EXPECT_EQ(names->observationFile, c.observationFile) << c.answer;
    EXPECT_EQ(names->scanFile, c.scanFile) << c.answer;
  }
}

// Only the part after the last "/" is named; the directory part stays as typed, dots and all.
TEST(InputNames, KeepTheDirectoryPartAsTyped) {
  const NamingCase cases[] = {
      {"./EROS.V", "./EROS.V", "./EROS.SCN"},
      {"./EROS", "./EROS.V", "./EROS.SCN"},
      {"../obs/STAR", "../obs/STAR.V", "../obs/STAR.SCN"},
      {"a.b/STAR.DAT", "a.b/STAR.DAT", "a.b/STAR.SCN"},
      {"d/e/STAR.DATA", "d/e/STAR.DATA", "d/e/STAR.SCNA"},
      {"../MY STAR", "../MY.VTAR", "../MY.SCNR"},
      {"/tmp/x/S", "/tmp/x/S.V", "/tmp/x/S.SCN"},
      {"obs/", "obs/.V", "obs/.SCN"},
  };
  for (const NamingCase& c : cases) {
    const auto names = makeInputNames(field(c.answer));
    ASSERT_TRUE(names.has_value()) << c.answer;
    EXPECT_EQ(names->observationFile, c.observationFile) << c.answer;
    EXPECT_EQ(names->scanFile, c.scanFile) << c.answer;
  }
}

TEST(InputNames, RefuseNamesWithoutRoomForTheExtension) {
  // The four characters of .SCN must fit within 16, so the point can follow at most 12 characters.
  // ABCDEFGHIJKLM has 13, and ../observ/STAR has 14 with its directory.
  for (const char* answer : {"ABCDEFGHIJKLM", "ABCDEFGHIJKLM.V", "ABCDEFGHIJKLMNOP",
                             "ABCDEFGHIJKLMN X",
                             // The directory counts towards the 16 characters.
                             "../observ/STAR", "../obs.d/STAR.V", "abcdefghijklmno/"}) {
    EXPECT_FALSE(makeInputNames(field(answer)).has_value()) << answer;
  }
}

}  // namespace
}  // namespace lcfit
