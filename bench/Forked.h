#pragma once

#include <functional>
#include <vector>

namespace bench {

// Runs `measure` `repetitions` times, each time in a child process forked
// from this one, and returns what each child measured, in order: every
// repetition starts from this process's state (a heap that has not yet held
// a large folder), as a user's first visit of a folder does. A child that
// fails, or answers with another count of figures than the first, is left
// out. Call it while this process has a single thread.
std::vector<std::vector<double>> Forked(int repetitions, const std::function<std::vector<double>()>& measure);

}  // namespace bench
