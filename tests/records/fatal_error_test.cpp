// The error report and the causes of file failures.

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <sstream>
#include <string>

#include "records/fatal_error.h"
#include "tests/case_names.h"

namespace lcfit {
namespace {

// Returns the whole report as one string, so the tests also fix the indents, the line breaks and
// the final newline.
std::string report(const FatalError& error) {
  std::ostringstream out;
  writeErrorReport(out, error);
  return out.str();
}

TEST(ErrorReport, FileFailureShowsCodeAndStatus) {
  // The code is 1000 plus the number of the cause, and the status is that number in four
  // hexadecimal digits: cause 10 gives 1010 and 000A.
  EXPECT_EQ(report(fileError(FileErrorCause::FileNotFound, "STAR.V")),
            "? Error: File not found error in file STAR.V\n"
            "  Error Code 1010, Status  000A\n");
  // The blanks that fill up the file name are dropped from the message. Cause 18 gives 1018 and,
  // in hexadecimal, 0012.
  EXPECT_EQ(report(fileError(FileErrorCause::Blocking, "B:STAR.SCN      ")),
            "? Error: Blocking error in file B:STAR.SCN\n"
            "  Error Code 1018, Status  0012\n");
  EXPECT_EQ(report(fileError(FileErrorCause::HardData, "X")),
            "? Error: Hard data error in file X\n"
            "  Error Code 1001, Status  0001\n");
}

TEST(ErrorReport, RuntimeConversionFailureHasNoStatus) {
  // A conversion error has no file cause, so the line ends after the code, without the comma and
  // status.
  EXPECT_EQ(report(runtimeConversionError(kRealFieldError)),
            "? Error: Operation error in runtime\n"
            "  Error Code 1236\n");
  EXPECT_EQ(report(runtimeConversionError(kIntegerFieldError)),
            "? Error: Operation error in runtime\n"
            "  Error Code 1274\n");
  // The location becomes an extra indented line at the end and leaves the lines before it
  // unchanged.
  EXPECT_EQ(report(runtimeConversionError(kRealFieldError).withLocation("at record 3 of file S.V")),
            "? Error: Operation error in runtime\n"
            "  Error Code 1236\n"
            "  at record 3 of file S.V\n");
}

TEST(ErrorReport, NumbersAreRightJustifiedInFiveColumns) {
  // Here the number is given directly and does not follow from the cause: 7 is printed after four
  // blanks, while the status still comes from cause 14, 000E.
  EXPECT_EQ(report(FatalError("m", 7, FileErrorCause::DataFormat)), "? Error: m\n  Error Code    7, Status  000E\n");
}

TEST(FileErrorCause, TextsInCategoryOrder) {
  // The position in this table is the cause's number less one.
  const char* const texts[] = {"Hard data",      "Device name",   "Operation",      "File system",    "Device offline",
                               "Lost file",      "File name",     "Device full",    "Unknown device", "File not found",
                               "Protected file", "File in use",   "File not open",  "Data format",    "Line too long",
                               "Locking",        "List directed", "Blocking"};
  // The cast relies on the enumerators running from 1 to 18 without gaps. Moving one would also
  // change the codes and statuses built from its number.
  for (int number = 1; number <= 18; ++number) {
    EXPECT_EQ(causeText(static_cast<FileErrorCause>(number)), texts[number - 1]) << number;
  }
}

struct ErrnoCase {
  int code;
  FileErrorCause cause;
};

void PrintTo(const ErrnoCase& c, std::ostream* os) { *os << "errno " << c.code; }

// Several system errors may share one cause, so the mapping cannot be reversed to recover the
// errno value.
class CauseFromErrno : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(CauseFromErrno, MapsTheSystemError) {
  EXPECT_EQ(causeFromErrno(GetParam().code), GetParam().cause) << GetParam().code;
}

// EINVAL, EMFILE and 0 have no closer category here and expect Operation, so even a call with no
// error set yields a usable cause.
INSTANTIATE_TEST_SUITE_P(
    Cases, CauseFromErrno,
    ::testing::Values(ErrnoCase{ENOENT, FileErrorCause::FileNotFound}, ErrnoCase{ENOTDIR, FileErrorCause::FileNotFound},
                      ErrnoCase{EACCES, FileErrorCause::ProtectedFile}, ErrnoCase{EPERM, FileErrorCause::ProtectedFile},
                      ErrnoCase{EROFS, FileErrorCause::ProtectedFile}, ErrnoCase{EISDIR, FileErrorCause::ProtectedFile},
                      ErrnoCase{ENAMETOOLONG, FileErrorCause::FileName}, ErrnoCase{ENOSPC, FileErrorCause::DeviceFull},
                      ErrnoCase{EDQUOT, FileErrorCause::DeviceFull}, ErrnoCase{EFBIG, FileErrorCause::DeviceFull},
                      ErrnoCase{EBUSY, FileErrorCause::FileInUse}, ErrnoCase{ETXTBSY, FileErrorCause::FileInUse},
                      ErrnoCase{EIO, FileErrorCause::HardData}, ErrnoCase{EINVAL, FileErrorCause::Operation},
                      ErrnoCase{EMFILE, FileErrorCause::Operation}, ErrnoCase{0, FileErrorCause::Operation}),
    ::lcfit::testing::CaseName());

TEST(FileErrorFromErrno, BuildsMessageAndNumber) {
  const FatalError error = fileErrorFromErrno(EACCES, "STAR.SCN   ");
  // what() returns a character pointer, so the text needs EXPECT_STREQ; EXPECT_EQ would compare
  // addresses. The message lacks the "? Error: " prefix, which the report adds.
  EXPECT_STREQ(error.what(), "Protected file error in file STAR.SCN");
  // EACCES maps to cause 11, and 1000 + 11 gives the number.
  EXPECT_EQ(error.errorNumber(), 1011);
  EXPECT_EQ(error.cause(), FileErrorCause::ProtectedFile);
}

}  // namespace
}  // namespace lcfit
