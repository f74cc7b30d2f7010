#pragma once
// Failures that end the run with the error report: a file operation that failed, or a
// conversion failure where the caller asked for no outcome.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lcfit {

// Causes of file failures, numbered as the error report's status shows them.
enum class FileErrorCause : int {
  HardData = 1,
  DeviceName,
  Operation,
  FileSystem,
  DeviceOffline,
  LostFile,
  FileName,
  DeviceFull,
  UnknownDevice,
  FileNotFound,
  ProtectedFile,
  FileInUse,
  FileNotOpen,
  DataFormat,
  LineTooLong,
  Locking,
  ListDirected,
  Blocking,
};

std::string_view causeText(FileErrorCause cause);

// Error numbers of conversion failures and of reading past an end.
inline constexpr int kRealFieldError = 1236;
inline constexpr int kIntegerFieldError = 1274;
inline constexpr int kEndOfFileError = 1298;

class FatalError : public std::runtime_error {
 public:
  FatalError(std::string message, int errorNumber, std::optional<FileErrorCause> cause)
      : std::runtime_error(message), errorNumber_(errorNumber), cause_(cause) {}
  int errorNumber() const { return errorNumber_; }
  // Set for failures of a file: the report then shows the status.
  std::optional<FileErrorCause> cause() const { return cause_; }
  // The system's error code (errno) behind a file failure, 0 when there is none.
  int systemError() const { return systemError_; }
  FatalError withSystemError(int code) const {
    FatalError withCode = *this;
    withCode.systemError_ = code;
    return withCode;
  }
  // The file of a file failure ("" otherwise), for a command's own one-line message.
  const std::string& fileName() const { return fileName_; }
  FatalError withFileName(std::string name) const {
    FatalError named = *this;
    named.fileName_ = std::move(name);
    return named;
  }
  // Where the failure happened, shown as a third line of the report when set.
  const std::string& location() const { return location_; }
  FatalError withLocation(std::string location) const {
    FatalError located = *this;
    located.location_ = std::move(location);
    return located;
  }
  // The record of the file at fault, counted from 1 (0: none), for a caller that names it in a
  // message of its own rather than reading it back out of the location.
  long record() const { return record_; }
  FatalError withRecord(long record) const {
    FatalError at = *this;
    at.record_ = record;
    return at;
  }

 private:
  int errorNumber_;
  std::optional<FileErrorCause> cause_;
  int systemError_ = 0;
  std::string fileName_;
  std::string location_;
  long record_ = 0;
};

// "<cause> error in file <name>", with the error number chosen for the cause.
FatalError fileError(FileErrorCause cause, std::string_view fileName);
// Maps a system error code (errno) onto a cause.
FileErrorCause causeFromErrno(int errorCode);
FatalError fileErrorFromErrno(int errorCode, std::string_view fileName);
// "Operation error in runtime" with the given error number (1236 or 1274).
FatalError runtimeConversionError(int errorNumber);

// Writes the two lines of the error report, and the location line when there is one.
void writeErrorReport(std::ostream& out, const FatalError& error);

}  // namespace lcfit
