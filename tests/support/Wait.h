#pragma once

#include <chrono>
#include <functional>

namespace tavrel::test {

// Polls `condition` every 2 ms until it holds or `timeout` has passed; returns
// whether it held. For conditions that another thread or process makes true.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace tavrel::test
