#include "KeyChord.h"
