// The editor's in-memory scheme, its counted reference, and the store that lists, opens and
// creates schemes in the scheme folder. Win32.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "FolderPath.h"
#include "KeyChord.h"
#include "SchemeFormat.h"

// Intrusive, single-threaded reference count; the reference that drops it to 0 deletes.
class RefCounted {
 public:
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  void AddRef() { ++refCount_; }
  void Release() {
    if (--refCount_ == 0) delete this;
  }
  std::int32_t RefCount() const { return refCount_; }

 protected:
  RefCounted() = default;

 private:
  std::int32_t refCount_ = 0;
};

class Scheme : public RefCounted {
 public:
  // folder: the scheme folder in which fileName lives.
  Scheme(const FolderPath& folder, std::string name) : fileName(std::move(name)), folder_(folder) {}
  ~Scheme() override = default;

  // Reads fileName into a fresh scheme. False, with nothing changed, when the file cannot be
  // read; a box tells of another version or a damaged file, which damage then holds.
  bool Load();
  // Writes the whole file anew through a temporary file that replaces the old one only when
  // complete; raises FileError on any failure, the old file then left as it was. True.
  bool Save() const;

  // Index of the first mapping with exactly this source chord, or -1.
  int FindMapping(std::uint16_t vk, std::uint16_t modifiers) const;
  bool GetMapping(std::uint16_t vk, std::uint16_t modifiers, KeyMapping& out) const;
  void ReplaceMapping(std::uint16_t vk, std::uint16_t modifiers, const KeyMapping& mapping);
  bool RemoveMapping(std::uint16_t vk, std::uint16_t modifiers);
  void AddMapping(const KeyMapping& mapping) { mappings.push_back(mapping); }
  void ClearMappings() { mappings.clear(); }
  int GetMappingCount() const { return static_cast<int>(mappings.size()); }
  KeyMapping GetMappingAt(int index) const { return mappings.at(static_cast<std::size_t>(index)); }

  std::string applicationPath;
  const std::string fileName;  // name inside the scheme folder, with its ".kbs"
  std::vector<KeyMapping> mappings;
  // Why the last Load found the file not whole; whole when it read or was missing.
  SchemeCheck damage;

 private:
  FolderPath folder_;
};

// Test seam: the bytes that saves may write from now on before the disk is full (a write that
// does not fit writes what fits and fails with ERROR_DISK_FULL); negative lifts the limit.
void LimitSchemeSaveSpace(long long bytes);
// Test seam: the encoder through which saves write; null restores EncodeScheme. Answers the
// one it replaces.
using SchemeEncoder = EncodeResult (*)(const std::string& applicationPath,
                                       const std::vector<KeyMapping>& mappings, ByteSink& sink);
SchemeEncoder SetSchemeEncoder(SchemeEncoder encoder);

// Counted reference to a Scheme, or null.
class SchemeRef {
 public:
  SchemeRef() = default;
  explicit SchemeRef(Scheme* scheme) : p_(scheme) {
    if (p_) p_->AddRef();
  }
  SchemeRef(const SchemeRef& other) : SchemeRef(other.p_) {}
  SchemeRef(SchemeRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  SchemeRef& operator=(SchemeRef other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~SchemeRef() {
    if (p_) p_->Release();
  }

  Scheme* get() const { return p_; }
  Scheme* operator->() const { return p_; }
  Scheme& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { SchemeRef().swap(*this); }
  void swap(SchemeRef& other) noexcept { std::swap(p_, other.p_); }

 private:
  Scheme* p_ = nullptr;
};

// The main dialog's access to the scheme folder.
class SchemeStore {
 public:
  explicit SchemeStore(FolderPath schemeFolder) : folder_(std::move(schemeFolder)) {}
  virtual ~SchemeStore() = default;

  // The "*.kbs" files of the folder (folders of such a name are left out), in the file
  // system's order.
  int ListSchemes(std::vector<std::string>& names) const;
  // Null for an empty name; otherwise a new scheme, loaded or (when Load failed) empty.
  SchemeRef OpenScheme(const std::string& fileName) const;
  // False, after telling the user, when the name exists; otherwise saves an empty scheme of
  // that name. Save's FileError passes out.
  bool CreateScheme(const std::string& fileName) const;

  const FolderPath& Folder() const { return folder_; }

 private:
  FolderPath folder_;
};
