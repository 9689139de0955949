// Runs a piece of work on a thread of its own with a stack of a given size, as the programs' main
// threads have (1 MB reserved by default on Windows), to show that deep data cannot exhaust it.
#pragma once

#include <cstddef>
#include <functional>

namespace testsupport {

// Runs work on a new thread whose stack holds `bytes` bytes and waits for it; false when the
// thread could not be made. An exception that leaves work ends the program.
bool runWithStack(std::size_t bytes, const std::function<void()>& work);

}  // namespace testsupport
