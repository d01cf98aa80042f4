// Drives the shared block's readers over 784 bytes as a faulty process could leave them: text
// fields without terminators, any generation. Every read stays inside its field, the copy for
// the keyboard side is always terminated, and publishing and withdrawing keep the protocol (the
// paths first, a publication always positive and new, a withdrawal never positive).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Activation.h"
#include "PathText.h"
#include "SharedState.h"

namespace {

bool OddLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool FindFromTail(const char* executable, char (&schemePath)[kSharedFieldSize], void* context) {
  const std::string& tail = *static_cast<const std::string*>(context);
  if (tail.empty() || (static_cast<unsigned char>(tail[0]) & 1) != 0) return false;
  const std::size_t n = std::strlen(executable) < kSharedFieldSize - 1 ? std::strlen(executable)
                                                                      : kSharedFieldSize - 1;
  std::memcpy(schemePath, executable, n);
  schemePath[n] = 0;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kSharedStateSize) return 0;
  // A block of exactly 784 bytes, so that a read past its end is seen; the rest of the input
  // is the executable of an activation.
  std::vector<std::uint8_t> block(data, data + kSharedStateSize);
  std::string tail(reinterpret_cast<const char*>(data) + kSharedStateSize,
                         size - kSharedStateSize);
  SharedState state(block.data());

  const std::string module = state.ModulePath();
  const std::string app = state.ApplicationPath();
  const std::string scheme = state.SchemePath();
  if (module.size() > kSharedFieldSize || app.size() > kSharedFieldSize ||
      scheme.size() > kSharedFieldSize || module.find('\0') != std::string::npos) {
    std::abort();
  }
  char copy[kSharedFieldSize];
  state.CopySchemePath(copy);
  if (std::memchr(copy, 0, sizeof copy) == nullptr) std::abort();
  if (scheme.compare(0, std::strlen(copy), copy) != 0) std::abort();
  if (!state.ApplicationPathEquals(app.c_str()) && app.size() < kSharedFieldSize) std::abort();
  // The library's folder is taken from the module path the way a loading copy does.
  const std::size_t slash = FindLastSeparator(module, OddLead);
  if (slash != std::string::npos && (slash >= module.size() || module[slash] != '\\')) std::abort();

  const std::int32_t before = state.Generation();
  const std::string executable = tail.substr(0, tail.find('\0'));
  const ActivationResult result =
      ApplyActivation(state, executable.empty() ? nullptr : executable.c_str(), FindFromTail,
                      &tail, !tail.empty() && tail.back() == 'A');
  const std::int32_t after = state.Generation();
  switch (result) {
    case ActivationResult::Published:
      if (after <= 0 || after == before) std::abort();
      if (std::memchr(block.data() + kSharedSchemePath, 0, kSharedFieldSize) == nullptr ||
          !state.ApplicationPathEquals(executable.substr(0, kSharedFieldSize - 1).c_str())) {
        std::abort();
      }
      break;
    case ActivationResult::Withdrawn:
      if (after > 0 || block[kSharedApplicationPath] != 0 || block[kSharedSchemePath] != 0) {
        std::abort();
      }
      break;
    case ActivationResult::Unchanged:
      if (after != before) std::abort();
      break;
  }
  state.Withdraw();
  if (state.Generation() > 0) std::abort();
  state.Publish(app, scheme);
  if (state.Generation() <= 0 || state.ApplicationPath().size() >= kSharedFieldSize) std::abort();
  return 0;
}
