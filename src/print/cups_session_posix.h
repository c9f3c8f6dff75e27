// The print spooler's adapter on POSIX: a job through libcups, on a queue
// of the print server (CUPS_SERVER, else the machine's) or straight on a
// network printer named by its ipp:// or ipps:// URI. Every call keeps to
// its wait's deadline where libcups lets it (between two answers); the
// helper process that runs it (forked_spooler_posix.h) keeps to it
// everywhere.
#pragma once

#include <memory>

#include "print/printer_choice.h"
#include "print/spooler_printer.h"

namespace sumcheck {

class CupsSession : public Spooler {
 public:
  // `choice`: a queue (by its name), a URI, or the default: the
  // destination lp would choose (LPDEST, PRINTER, lpoptions, the server's
  // default).
  explicit CupsSession(PrinterChoice choice);
  ~CupsSession() override;
  CupsSession(const CupsSession&) = delete;
  CupsSession& operator=(const CupsSession&) = delete;

  Printer find_printer(const SpoolerWait& wait) override;
  Job create_job(const SpoolerWait& wait) override;
  PrinterStatus start_document(const SpoolerWait& wait) override;
  PrinterStatus write(unsigned char byte, const SpoolerWait& wait) override;
  PrinterStatus end_document(const SpoolerWait& wait) override;
  Look look_at_job(const SpoolerWait& wait) override;
  void cancel_job(const SpoolerWait& wait, bool insist) override;

 private:
  struct State;  // the connection, the destination and the job, in libcups's terms
  bool reach_destination(const SpoolerWait& wait);
  bool connect_to_server(const SpoolerWait& wait);
  bool connect_to_printer(const SpoolerWait& wait);
  bool use_queue(const std::string& name);
  bool use_destination(const char* name, const std::string& uri);
  Printer check_printer(const SpoolerWait& wait);
  PrinterStatus document_refused(const SpoolerWait& wait);

  PrinterChoice choice_;
  std::unique_ptr<State> s_;
};

}  // namespace sumcheck
