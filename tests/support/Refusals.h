// What the tests ask of a refusal: the reason that a call refused with, printed by its name.
#pragma once

#include <functional>
#include <optional>
#include <ostream>

#include "kit/KitErrors.h"

// The reason of the Refusal that fn throws; none when it returns. Any other exception passes on.
inline std::optional<RefusalReason> refusalOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Refusal& r) {
        return r.reason();
    }
    return std::nullopt;
}

inline void PrintTo(RefusalReason reason, std::ostream* os) { *os << refusalName(reason); }
