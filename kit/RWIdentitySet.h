#pragma once
#include "kit/RWHashTable.h"  // RWIdentitySet
