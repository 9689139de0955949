// The whole collection kit.
#pragma once

#include "kit/KitErrors.h"
#include "kit/KitList.h"
#include "kit/KitMutex.h"
#include "kit/KitString.h"
#include "kit/RWHashTable.h"
#include "kit/RWOrdered.h"
#include "kit/RWSlistCollectables.h"
#include "kit/RWSortedVector.h"
