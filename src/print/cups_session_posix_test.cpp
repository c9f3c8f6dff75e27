/*
 * Checks that a printer which cannot be reached or named comes back as an answer and takes no job:
 * first by asking a session directly, then through a port made from the same kinds of setting.
 * Both tests get their dead address from unused_port, so the refusal comes from this machine's own
 * network stack.
 */
#include "print/cups_session_posix.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "os/unique_fd_posix.h"
#include "print/make_printer_port.h"

namespace sumcheck {
namespace {

// A loopback port that nothing listens on.
int unused_port() {
  // The zeroed address asks for port 0, so the kernel picks a free one and getsockname reads
  // which. The socket closes on return without ever listening, so a later connection is refused
  // unless another process takes the port in between.
  const UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &length), 0);
  return ntohs(a.sin_port);
}

TEST(CupsSession, APrinterThatCannotBeReachedOrNamedIsNotThere) {
  const std::string unreachable = "ipp://127.0.0.1:" + std::to_string(unused_port()) + "/ipp/print";
  const struct {
    PrinterChoice choice;
  } cases[] = {
      {{PrinterChoice::Kind::Uri, unreachable}},
      {{PrinterChoice::Kind::Uri, "ipp://"}},
      {{PrinterChoice::Kind::Uri, "ipp://printer.invalid/" + std::string(2000, 'x')}},
      {{PrinterChoice::Kind::Queue, std::string(999, 'a')}},
      {{PrinterChoice::Kind::Queue, "two words"}},
  };
  const std::function<void()> nothing;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice.name.substr(0, 60));
    CupsSession session(c.choice);
    const Spooler::Printer printer =
        session.find_printer({SpoolerClock::now() + std::chrono::seconds(5), nothing});
    EXPECT_FALSE(printer.there);
  }
}

TEST(CupsSession, ThroughThePortNothingToPrintIsNoJobAndAnUnreachablePrinterIsErrorTwentyFour) {
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(unused_port()) + "/ipp/print";
  {
    const std::unique_ptr<PrinterPort> port = make_printer_port(uri.c_str());
    // No byte was sent, so finish gives 0 although the address is dead.
    EXPECT_EQ(printer_error_number(port->finish()), 0);
  }
  for (const std::string& setting : {uri, std::string("ipp://"), std::string(999, 'a')}) {
    SCOPED_TRACE(setting.substr(0, 60));
    const std::unique_ptr<PrinterPort> port = make_printer_port(setting.c_str());
    EXPECT_EQ(printer_error_number(port->send('x')), 24);
    // The failure sticks: the second byte and finish give the same 24 as the first byte.
    EXPECT_EQ(printer_error_number(port->send('y')), 24);
    EXPECT_EQ(printer_error_number(port->finish()), 24);
  }
}

}  // namespace
}  // namespace sumcheck
