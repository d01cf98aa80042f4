// Replaces, in the import table of one loaded module, the address through which that module
// calls an imported function: a test can then make one system call fail, or count it, for the
// code of that module alone. The old address comes back when the patch is destroyed.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

class ImportPatch {
 public:
  ImportPatch(HMODULE module, const char* function, void* replacement) {
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (dir.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name != 0; ++d) {
      if (d->OriginalFirstThunk == 0) continue;
      const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
      auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
      for (; names->u1.AddressOfData != 0; ++names, ++slots) {
        if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
        const auto* byName =
            reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
        original_ = reinterpret_cast<void*>(slots->u1.Function);
        Write(slots, replacement);
        slots_.push_back(slots);
      }
    }
  }
  ~ImportPatch() {
    for (IMAGE_THUNK_DATA* slot : slots_) Write(slot, original_);
  }
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  bool Applied() const { return !slots_.empty(); }
  // The function as the module called it before.
  template <class F>
  F Original() const {
    return reinterpret_cast<F>(original_);
  }

 private:
  static void Write(IMAGE_THUNK_DATA* slot, void* address) {
    DWORD old = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    slot->u1.Function = reinterpret_cast<ULONG_PTR>(address);
    VirtualProtect(slot, sizeof *slot, old, &old);
  }

  void* original_ = nullptr;
  std::vector<IMAGE_THUNK_DATA*> slots_;
};
