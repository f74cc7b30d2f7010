/*
 * Turns failures into FatalError values and prints them as the error report. A file failure starts
 * from a cause, or from an errno value that is first mapped to a cause; the cause then supplies
 * the opening words of the message, the error number and the status. The functions that build an
 * error return it, and throwing it is left to the caller.
 */
#include "records/fatal_error.h"

#include <cerrno>
#include <cstdio>
#include <ostream>

#include "records/text.h"

namespace lcfit {

namespace {

// Added to the cause's number to give the error number: FileNotFound is 10, so it reports 1010.
constexpr int kFileErrorBase = 1000;

}  // namespace

std::string_view causeText(FileErrorCause cause) {
  switch (cause) {
    case FileErrorCause::HardData: return "Hard data";
    case FileErrorCause::DeviceName: return "Device name";
    case FileErrorCause::Operation: return "Operation";
    case FileErrorCause::FileSystem: return "File system";
    case FileErrorCause::DeviceOffline: return "Device offline";
    case FileErrorCause::LostFile: return "Lost file";
    case FileErrorCause::FileName: return "File name";
    case FileErrorCause::DeviceFull: return "Device full";
    case FileErrorCause::UnknownDevice: return "Unknown device";
    case FileErrorCause::FileNotFound: return "File not found";
    case FileErrorCause::ProtectedFile: return "Protected file";
    case FileErrorCause::FileInUse: return "File in use";
    case FileErrorCause::FileNotOpen: return "File not open";
    case FileErrorCause::DataFormat: return "Data format";
    case FileErrorCause::LineTooLong: return "Line too long";
    case FileErrorCause::Locking: return "Locking";
    case FileErrorCause::ListDirected: return "List directed";
    case FileErrorCause::Blocking: return "Blocking";
  }
  // Reached only by a value cast from outside the enumerators; the switch has no default, so a
  // compiler can warn when a new cause lacks its text.
  return "Operation";
}

FatalError fileError(FileErrorCause cause, std::string_view fileName) {
  std::string message(causeText(cause));
  message += " error in file ";
  message += withoutTrailingBlanks(fileName);
  return FatalError(std::move(message), kFileErrorBase + static_cast<int>(cause), cause)
      .withFileName(withoutTrailingBlanks(fileName));
}

FileErrorCause causeFromErrno(int errorCode) {
  switch (errorCode) {
    case ENOENT:
    case ENOTDIR:
      return FileErrorCause::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return FileErrorCause::ProtectedFile;
    case ENAMETOOLONG:
      return FileErrorCause::FileName;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileErrorCause::DeviceFull;
    case EBUSY:
    case ETXTBSY:
      return FileErrorCause::FileInUse;
    case EIO:
      return FileErrorCause::HardData;
    // Codes not listed still get a cause, so the report keeps its status; fileErrorFromErrno
    // stores the errno itself beside it.
    default:
      return FileErrorCause::Operation;
  }
}

FatalError fileErrorFromErrno(int errorCode, std::string_view fileName) {
  return fileError(causeFromErrno(errorCode), fileName).withSystemError(errorCode);
}

// With no cause set, writeErrorReport leaves out the status.
FatalError runtimeConversionError(int errorNumber) {
  return FatalError("Operation error in runtime", errorNumber, std::nullopt);
}

void writeErrorReport(std::ostream& out, const FatalError& error) {
  char codeLine[64];
  if (error.cause()) {
    // For FileNotFound, %5d gives 1010 after one blank and %5.4X gives 000A after one blank.
    std::snprintf(codeLine, sizeof codeLine, "  Error Code%5d, Status %5.4X", error.errorNumber(),
                  static_cast<unsigned>(*error.cause()));
  } else {
    std::snprintf(codeLine, sizeof codeLine, "  Error Code%5d", error.errorNumber());
  }
  out << "? Error: " << error.what() << '\n' << codeLine << '\n';
  if (!error.location().empty()) out << "  " << error.location() << '\n';
}
}  // namespace lcfit
