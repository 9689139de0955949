// The whole persistence layer: the persistent base, the class registry, the binary file, the
// virtual and binary streams, and the object records.
#pragma once

#include "persistence/BinaryFile.h"
#include "persistence/BinaryStream.h"
#include "persistence/ClassFactory.h"
#include "persistence/MemoryStreamBuffer.h"
#include "persistence/ObjectRecords.h"
#include "persistence/RWCollectable.h"
#include "persistence/VirtualStream.h"
