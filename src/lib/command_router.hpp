#pragma once

#include "framework/ipc.hpp"
#include "framework/plugin.hpp"

namespace tw {

// The application's handler of plain command names: "export_epub" runs to its end on the calling
// (main) thread, "subscribe_newsletter" becomes a task of the runtime and the router returns at
// once; both answer call.responder and return true. Every other name returns false unanswered.
bool command_router(CommandCall& call, PluginContext& context);

} // namespace tw
