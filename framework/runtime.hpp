#pragma once

#include <functional>

namespace tw {

// Runs task on one of the runtime's worker threads and returns at once; nothing waits for it or
// keeps track of it afterwards. Several tasks run at the same time. The workers start on first
// use and live for the rest of the process. A task answers its call through a Responder, which
// carries the answer to the main thread.
void spawn(std::function<void()> task);

} // namespace tw
