#include "Activation.h"

ActivationResult ApplyActivation(SharedState& state, const char* executable, SchemeLookup lookup,
                                 void* context, bool lookUpAgain) {
  if (!state.HasBlock()) return ActivationResult::Unchanged;
  // An application in front whose program is unknown must not keep another application's
  // scheme: its keys would be remapped by a scheme that is not its own.
  if (executable == nullptr || executable[0] == '\0') {
    state.Withdraw();
    return ActivationResult::Withdrawn;
  }
  // Exact, case-sensitive: the published application activated again costs one comparison.
  // Only while a scheme is published: writers in several processes run without a lock, and a
  // withdrawal interleaved with a publication can leave the name with a non-positive generation,
  // which would otherwise shut that application out for good.
  if (!lookUpAgain && state.Generation() > 0 && state.ApplicationPathEquals(executable)) {
    return ActivationResult::Unchanged;
  }
  char schemePath[kSharedFieldSize];
  if (lookup(executable, schemePath, context)) {
    state.Publish(executable, schemePath);
    return ActivationResult::Published;
  }
  state.Withdraw();
  return ActivationResult::Withdrawn;
}
