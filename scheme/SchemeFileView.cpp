#include "SchemeFileView.h"
