// For the package test: the version resource of a Windows program as
// Windows itself reads it (Explorer's Properties, Details).
//   version_info FILE   one line each: the fixed file and product versions
//                       ("FILEVERSION 1.2.3.0"), then every string of its
//                       first language as NAME=VALUE
//   version_info --resources FILE
//                       its other resources as Windows reads them: "ICONS n"
//                       (the icons Explorer finds in it), a line
//                       "ICON 32x32 32" for each image of its first icon,
//                       then "MANIFEST" and the text of its application
//                       manifest
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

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

void print_version(const char* name, DWORD high, DWORD low) {
  std::printf("%s %lu.%lu.%lu.%lu\n", name, static_cast<unsigned long>(HIWORD(high)),
              static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
              static_cast<unsigned long>(LOWORD(low)));
}

#pragma pack(push, 2)
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bits;
  DWORD bytes;
  WORD id;
};
struct IconGroup {
  WORD reserved;
  WORD type;
  WORD count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

// The types: 14 RT_GROUP_ICON, 24 RT_MANIFEST (wide, whatever UNICODE says).
int print_resources(const wchar_t* file) {
  std::printf("ICONS %u\n", ::ExtractIconExW(file, -1, nullptr, nullptr, 0));
  const HMODULE module =
      ::LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (module == nullptr) {
    std::fprintf(stderr, "version_info: cannot load it\n");
    return 1;
  }
  if (const HRSRC group = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14))) {
    const auto* icons = static_cast<const IconGroup*>(::LockResource(::LoadResource(module, group)));
    for (WORD i = 0; icons != nullptr && i < icons->count; ++i) {
      const IconGroupEntry& e = icons->entries[i];
      std::printf("ICON %ux%u %u\n", e.width == 0 ? 256u : e.width, e.height == 0 ? 256u : e.height,
                  static_cast<unsigned>(e.bits));
    }
  }
  if (const HRSRC manifest = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    const auto* text = static_cast<const char*>(::LockResource(::LoadResource(module, manifest)));
    std::printf("MANIFEST\n%.*s\n", static_cast<int>(::SizeofResource(module, manifest)), text);
  }
  ::FreeLibrary(module);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring(argv[1]) == L"--resources") return print_resources(argv[2]);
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
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
    std::fprintf(stderr, "version_info: no fixed file information\n");
    return 1;
  }
  print_version("FILEVERSION", fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  print_version("PRODUCTVERSION", fixed->dwProductVersionMS, fixed->dwProductVersionLS);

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
  std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\", translation->language, translation->code_page);
  for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                              L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    wchar_t* value = nullptr;
    if (::VerQueryValueW(data.data(), (std::wstring(block) + name).c_str(), reinterpret_cast<void**>(&value),
                         &length) &&
        value != nullptr) {
      std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
    }
  }
  return 0;
}
