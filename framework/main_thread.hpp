#pragma once

#include <functional>

namespace tw {

// Runs fn on the thread that owns the default GLib main context (the main thread). Called on the
// main thread itself, fn runs at once; from any other thread it is queued for the main loop.
void run_on_main(std::function<void()> fn);

} // namespace tw
