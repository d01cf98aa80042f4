#include "FolderPath.h"
