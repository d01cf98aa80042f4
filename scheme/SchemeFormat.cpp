#include "SchemeFormat.h"
