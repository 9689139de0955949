// The lists that stored scene objects keep. They are restored with the list checks of
// persistence/RestoreOwnership.h (restoreOwnedList, restoreOwnedListPointer, restoreBorrowedList);
// elements are read back through elementAs, which never trusts their class.
#pragma once

#include <cstddef>

#include "persistence/RestoreOwnership.h"
#include "kit/KitSequence.h"

namespace sceneio {

// The element at i as a T, or null (null element, wrong class or out of range).
template <class T>
T* elementAs(const KitSequence& list, std::size_t i) {
    return i < list.entries() ? dynamic_cast<T*>(list(i)) : nullptr;
}

}  // namespace sceneio
