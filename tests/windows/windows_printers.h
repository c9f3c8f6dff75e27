// Windows only, for tests: printers of the print spooler on ports that are
// paths of the machine (under Wine a Unix path receives a RAW job's bytes
// as they are; a printer driver is made once from a small PPD), and what a
// printer's file received.
#pragma once

#include <windows.h>
#include <winspool.h>

#include <string>

namespace sumcheck {

inline constexpr const wchar_t* kTestDriver = L"sumcheck test text printer";

// Adds the driver (once: a second add changes nothing) and a printer of
// that driver named `name` on `port`. True when the printer exists after.
inline bool add_test_printer(const std::wstring& name, const std::wstring& port) {
  wchar_t folder[MAX_PATH];
  const DWORD n = ::GetTempPathW(MAX_PATH, folder);
  if (n == 0) return false;
  const std::wstring ppd = std::wstring(folder) + L"sumcheck-test-printer.ppd";
  const char* text =
      "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
      "*LanguageEncoding: ISOLatin1\n*PCFileName: \"SUMTEST.PPD\"\n*Manufacturer: \"sumcheck\"\n"
      "*Product: \"(Text)\"\n*ModelName: \"sumcheck test\"\n*ShortNickName: \"sumcheck test\"\n"
      "*NickName: \"sumcheck test\"\n*PSVersion: \"(3010) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
      "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n*TTRasterizer: Type42\n"
      "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4: \"<</PageSize[595 "
      "842]>>setpagedevice\"\n"
      "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
      "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n";
  const HANDLE f = ::CreateFileW(ppd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  ::WriteFile(f, text, static_cast<DWORD>(std::char_traits<char>::length(text)), &written, nullptr);
  ::CloseHandle(f);
  DRIVER_INFO_3W driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<LPWSTR>(kTestDriver);
  driver.pEnvironment = const_cast<LPWSTR>(L"Windows x64");
  driver.pDriverPath = const_cast<LPWSTR>(L"wineps.drv");
  driver.pDataFile = const_cast<LPWSTR>(ppd.c_str());
  driver.pConfigFile = const_cast<LPWSTR>(L"wineps.drv");
  ::AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&driver), APD_COPY_NEW_FILES);
  PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<LPWSTR>(name.c_str());
  info.pPortName = const_cast<LPWSTR>(port.c_str());
  info.pDriverName = const_cast<LPWSTR>(kTestDriver);
  info.pPrintProcessor = const_cast<LPWSTR>(L"winprint");
  info.pDatatype = const_cast<LPWSTR>(L"RAW");
  const HANDLE p = ::AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (p != nullptr) ::ClosePrinter(p);
  HANDLE check = nullptr;
  if (!::OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &check, nullptr)) return false;
  ::ClosePrinter(check);
  return true;
}

// The bytes in the file at `path`, or "<nothing>" when there is no file.
inline std::string printed_text(const std::wstring& path) {
  const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<nothing>";
  std::string out(1 << 16, '\0');
  DWORD n = 0;
  ::ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
  ::CloseHandle(h);
  out.resize(n);
  return out;
}

inline void delete_test_printer(const std::wstring& name) {
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE p = nullptr;
  if (!::OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &p, &all)) return;
  ::DeletePrinter(p);
  ::ClosePrinter(p);
}

}  // namespace sumcheck
