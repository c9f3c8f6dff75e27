/*
 * Checks the rules for reading a setting with tables of values, each row run under both its text
 * and the naming it is meant for. No printer, spooler or file is needed: the choice depends on the
 * text alone, and the question of which folder is the current one is answered by a function of the
 * test.
 */
#include "print/printer_choice.h"

#include <gtest/gtest.h>

namespace sumcheck {
namespace {

// Several values are there for the order of the tests in choose_printer. \\.\NUL must be taken as
// a device before it can pass for a shared printer, and \\server\office as a shared printer before
// its backslashes make it a possible path. LPT1 stands under both namings, a queue on POSIX and a
// device on Windows.
TEST(PrinterChoice, TheFormOfTheValueSaysWhatItNames) {
  using Kind = PrinterChoice::Kind;
  const struct {
    const char* value;
    PrinterNaming naming;
    Kind kind;
  } cases[] = {
      {nullptr, PrinterNaming::Posix, Kind::Default},
      {"", PrinterNaming::Posix, Kind::Default},
      {"/dev/lp0", PrinterNaming::Posix, Kind::Path},
      {"./report", PrinterNaming::Posix, Kind::Path},
      {"reports/sums.prn", PrinterNaming::Posix, Kind::Path},
      // A '.' or '\' is a path only where the spooler knows no printer of that name.
      {"report.txt", PrinterNaming::Posix, Kind::QueueOrPath},
      {"HP_LaserJet_4.0", PrinterNaming::Posix, Kind::QueueOrPath},
      {"a\\b", PrinterNaming::Posix, Kind::QueueOrPath},
      {"office", PrinterNaming::Posix, Kind::Queue},
      {"HP_LaserJet-4250", PrinterNaming::Posix, Kind::Queue},
      {"LPT1", PrinterNaming::Posix, Kind::Queue},  // no such device here
      {"ipp://localhost:8631/ipp/print", PrinterNaming::Posix, Kind::Uri},
      {"IPPS://printer.example:443/ipp/print", PrinterNaming::Posix, Kind::Uri},
      {"http://printer/ipp", PrinterNaming::Posix, Kind::Path},
      {"", PrinterNaming::Windows, Kind::Default},
      {"LPT1", PrinterNaming::Windows, Kind::Path},
      {"lpt2:", PrinterNaming::Windows, Kind::Path},
      {"PRN", PrinterNaming::Windows, Kind::Path},
      {"COM3", PrinterNaming::Windows, Kind::Path},
      {"nul", PrinterNaming::Windows, Kind::Path},
      {"LPT0", PrinterNaming::Windows, Kind::Queue},
      // Device and file paths, never a shared printer on a server ".".
      {"\\\\.\\LPT1", PrinterNaming::Windows, Kind::Path},
      {"\\\\.\\COM1", PrinterNaming::Windows, Kind::Path},
      {"\\\\.\\NUL", PrinterNaming::Windows, Kind::Path},
      {"\\\\.\\pipe\\name", PrinterNaming::Windows, Kind::Path},
      {"\\\\?\\C:\\reports\\sums.prn", PrinterNaming::Windows, Kind::Path},
      {"\\\\server\\office", PrinterNaming::Windows, Kind::Queue},
      {"C:\\reports\\sums.prn", PrinterNaming::Windows, Kind::QueueOrPath},
      {"report.txt", PrinterNaming::Windows, Kind::QueueOrPath},
      {"\\\\server\\share\\sums.prn", PrinterNaming::Windows, Kind::QueueOrPath},
      {"Lab Laser PCL 6 (v7.0.1)", PrinterNaming::Windows, Kind::QueueOrPath},
      {"Printers/Lab: Laser", PrinterNaming::Windows, Kind::QueueOrPath},
      {"Office Printer", PrinterNaming::Windows, Kind::Queue},
  };
  for (const auto& c : cases) {
    // A null pointer cannot be shown as text, so the unset case gets a label.
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    const PrinterChoice choice = choose_printer(c.value, c.naming);
    EXPECT_EQ(choice.kind, c.kind);
    if (choice.kind != Kind::Uri) {  // a URI's scheme comes in small letters: below
      // The name must come back unchanged for each of these kinds, with the colon of "lpt2:" kept;
      // an unset value gives an empty name.
      EXPECT_EQ(choice.name, c.value == nullptr ? "" : c.value);
    }
  }
}

TEST(PrinterChoice, AURIsSchemeInAnyLetterCaseIsAURIAndComesInSmallLetters) {
  const struct {
    const char* value;
    const char* name;
  } cases[] = {
      {"ipp://localhost:8631/ipp/print", "ipp://localhost:8631/ipp/print"},
      {"IPP://Printer.Example/IPP/Print", "ipp://Printer.Example/IPP/Print"},
      {"Ipps://printer.example:443/ipp/print", "ipps://printer.example:443/ipp/print"},
      {"iPpS://printer.example/ipp/print", "ipps://printer.example/ipp/print"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const PrinterChoice choice = choose_printer(c.value, PrinterNaming::Posix);
    EXPECT_EQ(choice.kind, PrinterChoice::Kind::Uri);
    EXPECT_EQ(choice.name, c.name);
  }
}

// A value is guarded when its last components match an entry and the folder left over is the
// current one. "/tmp/Docs/Guide.txt" matches both components of its entry and fails on the folder
// "/tmp"; "Other/Guide.txt" fails at "Other" against "Docs"; "README.TXT.prn" is a single
// component, compared whole.
TEST(PrinterChoice, AValueNamingAFileOfTheDistributionInTheCurrentFolderIsNeverThePrinter) {
  // The last entry has a folder of its own, so the comparison has to go through more than one
  // component.
  const std::vector<std::string> guarded = {"README.TXT", "INSTALL.TXT", "Docs/Guide.txt"};
  // The folders this test calls the current one.
  const auto current = [](const std::string& folder) {
    // These are the exact strings the function must hand over: no trailing separator, except that
    // "C:" keeps its colon, as "C:readme.txt" means the current folder of that drive.
    return folder == "." || folder == "/home/u/dist" || folder == "../dist" || folder == "C:" ||
           folder == "C:\\dist";
  };
  // The Windows rows mix both slashes, as in C:\dist\Docs/Guide.txt, which splits at each of them
  // and leaves C:\dist.
  const struct {
    const char* value;
    PrinterNaming naming;
    bool guarded;
  } cases[] = {
      {"README.TXT", PrinterNaming::Posix, true},
      {"readme.txt", PrinterNaming::Posix, true},  // matched ignoring case, as the files are
      {"install.txt", PrinterNaming::Posix, true},
      {"./README.TXT", PrinterNaming::Posix, true},
      {"/home/u/dist/ReadMe.Txt", PrinterNaming::Posix, true},
      {"../dist/README.TXT", PrinterNaming::Posix, true},
      {"/tmp/README.TXT", PrinterNaming::Posix, false},  // another folder's file of that name
      {"README.TXT.prn", PrinterNaming::Posix, false},
      {"README.TX", PrinterNaming::Posix, false},
      {"./", PrinterNaming::Posix, false},
      {"office", PrinterNaming::Posix, false},
      {"Docs/guide.txt", PrinterNaming::Posix, true},  // a name with folders, each matched
      {"./docs/GUIDE.TXT", PrinterNaming::Posix, true},
      {"/home/u/dist/Docs/Guide.txt", PrinterNaming::Posix, true},
      {"guide.txt", PrinterNaming::Posix, false},  // not in the folder the entry names
      {"/tmp/Docs/Guide.txt", PrinterNaming::Posix, false},
      {"Other/Guide.txt", PrinterNaming::Posix, false},
      {"README.TXT", PrinterNaming::Windows, true},
      {".\\readme.txt", PrinterNaming::Windows, true},
      {"C:readme.txt", PrinterNaming::Windows, true},
      {"C:\\dist\\INSTALL.TXT", PrinterNaming::Windows, true},
      {"D:\\reports\\README.TXT", PrinterNaming::Windows, false},
      {"docs\\guide.txt", PrinterNaming::Windows, true},
      {"C:\\dist\\Docs/Guide.txt", PrinterNaming::Windows, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(names_a_guarded_file(c.value, guarded, c.naming, current), c.guarded);
  }
}

}  // namespace
}  // namespace sumcheck
