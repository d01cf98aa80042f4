#include "ProgramSearch.h"

#include <windows.h>

#include <vector>

namespace {

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool HasExtension(const std::wstring& name) {
  const std::size_t dot = name.find_last_of(L'.');
  const std::size_t slash = name.find_last_of(L"\\/");
  return dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
}

std::wstring Unquoted(std::wstring text) {
  if (text.size() >= 2 && text.front() == L'"') {
    const std::size_t close = text.find(L'"', 1);
    text = text.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
  }
  return text;
}

// The App Paths entry of a program name, the user's before the machine's.
bool FromAppPaths(const std::wstring& name, std::wstring& path) {
  const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value - sizeof(wchar_t);  // room for a terminator the value may lack
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS) {
      continue;
    }
    const std::wstring candidate = Unquoted(value);
    if (IsFile(candidate)) {
      path = candidate;
      return true;
    }
  }
  return false;
}

// One program name or path, as the Run box looks for it.
bool FindProgramFile(const std::wstring& name, std::wstring& path) {
  if (name.empty()) return false;
  const bool hasFolder = name.find_first_of(L"\\/:") != std::wstring::npos;
  std::vector<std::wstring> forms{name};
  if (!HasExtension(name)) forms.push_back(name + L".exe");
  for (const std::wstring& form : forms) {
    if (hasFolder) {
      wchar_t full[MAX_PATH];
      const DWORD n = GetFullPathNameW(form.c_str(), MAX_PATH, full, nullptr);
      if (n > 0 && n < MAX_PATH && IsFile(full)) {
        path = full;
        return true;
      }
      continue;
    }
    wchar_t found[MAX_PATH];
    const DWORD n = SearchPathW(nullptr, form.c_str(), nullptr, MAX_PATH, found, nullptr);
    if (n > 0 && n < MAX_PATH && IsFile(found)) {
      path = found;
      return true;
    }
    if (FromAppPaths(form, path)) return true;
  }
  return false;
}

std::wstring TrimmedLeft(const std::wstring& text, std::size_t from) {
  while (from < text.size() && (text[from] == L' ' || text[from] == L'\t')) ++from;
  return from < text.size() ? text.substr(from) : std::wstring();
}

}  // namespace

std::wstring ExpandVariables(const std::wstring& text) {
  const DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (n == 0) return text;
  std::wstring expanded(n, L'\0');
  const DWORD m = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), n);
  if (m == 0 || m > n) return text;
  expanded.resize(m - 1);
  return expanded;
}

bool FindCommandProgram(const std::wstring& commandLine, FoundCommand& found) {
  const std::wstring line = TrimmedLeft(ExpandVariables(commandLine), 0);
  found = FoundCommand{};
  if (line.empty()) return false;
  if (line[0] == L'"') {
    const std::size_t close = line.find(L'"', 1);
    found.named = line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
    if (close != std::wstring::npos) found.arguments = TrimmedLeft(line, close + 1);
    return FindProgramFile(found.named, found.program);
  }
  // Unquoted, a path may hold spaces: as CreateProcess reads such a line, the shortest part up
  // to a space that names a program is the program.
  std::size_t end = 0;
  while (end != std::wstring::npos) {
    end = line.find_first_of(L" \t", end + 1);
    const std::wstring candidate = line.substr(0, end);
    if (found.named.empty()) found.named = candidate;
    if (FindProgramFile(candidate, found.program)) {
      found.named = candidate;
      found.arguments = end == std::wstring::npos ? std::wstring() : TrimmedLeft(line, end);
      return true;
    }
  }
  return false;
}
