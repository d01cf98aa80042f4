// The decision of one window activation over the shared block: publish, withdraw or leave it.
// Platform-free; the Win32 side resolves the executable and looks it up.
#pragma once

#include "SharedState.h"

// Answers whether the index names a scheme for the executable, with its path (terminated).
// Must not throw.
using SchemeLookup = bool (*)(const char* executable, char (&schemePath)[kSharedFieldSize],
                              void* context);

enum class ActivationResult { Unchanged, Published, Withdrawn };

// executable: the path of the activated window's program, or null when it could not be found.
// A null block is never touched and nothing is looked up. lookUpAgain: look the executable up
// even when it is the published application (its scheme may have changed with the index).
ActivationResult ApplyActivation(SharedState& state, const char* executable, SchemeLookup lookup,
                                 void* context, bool lookUpAgain = false);
