#pragma once
#include "kit/RWHashTable.h"  // RWSet
