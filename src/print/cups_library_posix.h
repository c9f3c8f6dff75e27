// libcups, loaded when the first report goes to the print spooler. The
// program starts without it and the thirty-odd libraries it brings along
// (a verification run never loads them); a machine without it has no
// spooler to print to.
#pragma once

#include <cups/cups.h>

namespace sumcheck {

// The functions of libcups that the spooler port calls.
// clang-format off
#define SUMCHECK_CUPS_FUNCTIONS(X)                                                                      \
  X(cupsAddOption) X(cupsConnectDest) X(cupsCopyDestInfo) X(cupsCreateDestJob) X(cupsEncryption)        \
  X(cupsFinishDestDocument) X(cupsFreeDestInfo) X(cupsFreeDests) X(cupsGetDestWithURI)                  \
  X(cupsGetNamedDest) X(cupsGetResponse) X(cupsLastError) X(cupsSendRequest) X(cupsServer)              \
  X(cupsSetPasswordCB2) X(cupsStartDestDocument) X(cupsUser) X(cupsWriteRequestData) X(httpClose)       \
  X(httpConnect2) X(httpFlush) X(httpGetFd) X(httpGetStatus) X(httpSetTimeout) X(ippAddInteger)         \
  X(ippAddString) X(ippAddStrings) X(ippContainsString) X(ippDelete) X(ippFindAttribute)                \
  X(ippGetBoolean) X(ippGetCount) X(ippGetInteger) X(ippGetString) X(ippLength) X(ippNewRequest)        \
  X(ippPort)
// clang-format on

struct CupsLibrary {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` names a function, it is no expression
#define SUMCHECK_CUPS_POINTER(name) decltype(&::name) name = nullptr;
  SUMCHECK_CUPS_FUNCTIONS(SUMCHECK_CUPS_POINTER)
#undef SUMCHECK_CUPS_POINTER
};

// The library, loaded at the first call; nullptr, then and ever after, when
// it or one of its functions cannot be had.
const CupsLibrary* cups_library();

}  // namespace sumcheck
