// For the package test: the version resource of a Windows program as
// Windows itself reads it (Explorer's Properties, Details).
//   version_info FILE   one line each: the fixed file and product versions
//                       ("FILEVERSION 1.2.3.0"), then every string of its
//                       first language as NAME=VALUE
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts in two passes: the first call has no buffer and only returns the size needed. Length -1
// makes that size count the terminating NUL, so "abc" gives 4 and ends as 3 characters. A failed
// conversion gives 0 and so an empty string.
std::string utf8(const wchar_t* text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  if (!out.empty()) out.pop_back();  // the terminating NUL
  return out;
}

// Each DWORD packs two 16-bit parts, high word first: 0x00010002 and 0x00030000 print as 1.2.3.0.
void print_version(const char* name, DWORD high, DWORD low) {
  std::printf("%s %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
              static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
              static_cast<unsigned long>(LOWORD(low)));
}

}  // namespace

// Exits with 2 on wrong usage, 1 when a needed part of the resource is absent, else 0.
int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: version_info FILE\n");
    return 2;
  }
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(argv[1], &ignored);
  std::vector<unsigned char> data(size);
  if (size == 0 || !::GetFileVersionInfoW(argv[1], 0, size, data.data())) {
    std::fprintf(stderr, "version_info: no version resource\n");
    return 1;
  }
  // VerQueryValueW hands back pointers into `data`, so `data` must stay alive and unresized while
  // they are used, and none of them is freed.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
    std::fprintf(stderr, "version_info: no fixed file information\n");
    return 1;
  }
  print_version("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  print_version("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

  // The value is an array of these pairs; only the first is read, once `length` shows it is whole.
  struct Translation {
    WORD language;
    WORD code_page;
  }* translation = nullptr;
  if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                        &length) ||
      length < sizeof(Translation)) {
    std::fprintf(stderr, "version_info: no language\n");
    return 1;
  }
  wchar_t block[64];
  // Language 0x0409 with code page 0x04b0 gives \StringFileInfo\040904b0\, the zero padding
  // keeping the key at eight digits.
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->code_page);
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                              L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    // A name the block lacks prints no line and leaves the exit status at 0.
    wchar_t* value = nullptr;
    if (::VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value),
                         &length) &&
        value != nullptr) {
      std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }
  }
  return 0;
}
