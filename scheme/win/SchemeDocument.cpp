#include "SchemeDocument.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "FileError.h"
#include "FileReplace.h"
#include "SchemeFileView.h"
#include "SchemeFormat.h"
#include "SchemeMessages.h"
#include "WinHandle.h"

namespace {

// Bytes the next saves may still write before the disk counts as full; negative: no limit.
long long g_saveSpace = -1;
SchemeEncoder g_encoder = EncodeScheme;

// Why the encoder refused, for the error box; the path is the file being saved.
[[noreturn]] void ThrowRefusal(EncodeResult result, const std::string& target) {
  if (result == EncodeResult::kPathTooLong) {
    throw FileError("save", target, 0,
                    "the application path is longer than 254 bytes, which a scheme file "
                    "cannot hold");
  }
  throw FileError("save", target, 0, "the scheme is too large for a scheme file");
}

// Writes the encoder's chunks to the file; a short or failed write is a file error.
class FileSink final : public ByteSink {
 public:
  FileSink(HANDLE file, const std::string& path) : file_(file), path_(path) {}
  void Write(const std::uint8_t* data, std::size_t size) override {
    if (g_saveSpace >= 0 && size > static_cast<unsigned long long>(g_saveSpace)) {
      // A full disk takes what fits, then refuses the rest.
      DWORD written = 0;
      ::WriteFile(file_, data, static_cast<DWORD>(g_saveSpace), &written, nullptr);
      g_saveSpace = 0;
      throw FileError("write", path_, ERROR_DISK_FULL);
    }
    if (g_saveSpace >= 0) g_saveSpace -= static_cast<long long>(size);
    DWORD written = 0;
    if (!::WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) || written != size) {
      const DWORD error = ::GetLastError();
      throw FileError("write", path_, error ? error : ERROR_WRITE_FAULT);
    }
  }

 private:
  HANDLE file_;
  const std::string& path_;
};

bool SameChord(std::uint32_t packed, std::uint16_t vk, std::uint16_t modifiers) {
  return packed == PackChord({vk, modifiers});
}

}  // namespace

void LimitSchemeSaveSpace(long long bytes) { g_saveSpace = bytes; }

SchemeEncoder SetSchemeEncoder(SchemeEncoder encoder) {
  return std::exchange(g_encoder, encoder ? encoder : EncodeScheme);
}

bool Scheme::Load() {
  SchemeFileView view;
  if (!view.Open(folder_.Join(fileName))) return false;
  // The file exists but could not be mapped: an empty file is the usual cause, and an image of
  // no bytes is judged so.
  const SchemeImage image = view.IsOpen() ? view.Image() : SchemeImage();
  damage = CheckSchemeImage(image);
  if (!damage.Whole()) {
    view.Close();
    ReportSchemeDamage(fileName, damage);
    return false;
  }
  // Everything is read before anything of the scheme changes.
  std::vector<KeyMapping> loaded(static_cast<std::size_t>(image.MappingCount()));
  for (std::int32_t i = 0; i < image.MappingCount(); ++i) image.ReadMapping(i, loaded[i]);
  std::string path = image.ApplicationPath();
  view.Close();
  applicationPath = std::move(path);
  mappings.insert(mappings.end(), std::make_move_iterator(loaded.begin()),
                  std::make_move_iterator(loaded.end()));
  return true;
}

bool Scheme::Save() const {
  const std::string target = folder_.Join(fileName);
  if (const EncodeResult check = CheckSchemeEncodable(applicationPath, mappings);
      check != EncodeResult::kOk) {
    ThrowRefusal(check, target);
  }

  // The temporary file sits in the scheme folder, so the final move never crosses volumes.
  const std::string folder = folder_.Path().empty() ? std::string(".") : folder_.Path();
  char tempName[MAX_PATH] = {};
  if (!::GetTempFileNameA(folder.c_str(), "kbs", 0, tempName)) {
    throw FileError("create", target, ::GetLastError());
  }
  TempFileGuard temp(tempName);
  {
    UniqueFile file(::CreateFileA(temp.Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) throw FileError("create", target, ::GetLastError());
    FileSink sink(file.Get(), target);
    // The encoder's own refusal is the second line of defence: the temporary file, empty or
    // partly written, goes, and the old file stays.
    if (const EncodeResult encoded = g_encoder(applicationPath, mappings, sink);
        encoded != EncodeResult::kOk) {
      ThrowRefusal(encoded, target);
    }
    if (!::CloseHandle(file.Release())) throw FileError("write", target, ::GetLastError());
  }
  DWORD error = 0;
  if (!ReplaceFileRetrying(temp.Path(), target, error)) throw FileError("replace", target, error);
  temp.Keep();
  return true;
}

int Scheme::FindMapping(std::uint16_t vk, std::uint16_t modifiers) const {
  const auto it = std::find_if(mappings.begin(), mappings.end(), [&](const KeyMapping& m) {
    return SameChord(m.source, vk, modifiers);
  });
  return it == mappings.end() ? -1 : static_cast<int>(it - mappings.begin());
}

bool Scheme::GetMapping(std::uint16_t vk, std::uint16_t modifiers, KeyMapping& out) const {
  const int index = FindMapping(vk, modifiers);
  if (index < 0) return false;
  out = mappings[static_cast<std::size_t>(index)];
  return true;
}

void Scheme::ReplaceMapping(std::uint16_t vk, std::uint16_t modifiers, const KeyMapping& mapping) {
  const int index = FindMapping(vk, modifiers);
  if (index >= 0) mappings[static_cast<std::size_t>(index)] = mapping;
}

bool Scheme::RemoveMapping(std::uint16_t vk, std::uint16_t modifiers) {
  const int index = FindMapping(vk, modifiers);
  if (index < 0) return false;
  mappings.erase(mappings.begin() + index);
  return true;
}

int SchemeStore::ListSchemes(std::vector<std::string>& names) const {
  return folder_.List("*.kbs", names);
}

SchemeRef SchemeStore::OpenScheme(const std::string& fileName) const {
  if (fileName.empty()) return {};
  SchemeRef scheme(new Scheme(folder_, fileName));
  scheme->Load();
  return scheme;
}

bool SchemeStore::CreateScheme(const std::string& fileName) const {
  if (folder_.Exists(fileName)) {
    ReportSchemeError(IDS_SCHEME_EXISTS);
    return false;
  }
  const Scheme scheme(folder_, fileName);
  return scheme.Save();
}
