#pragma once

#include <functional>

#include <curl/curl.h>

namespace tw {

// Runs once the transfer has ended, on the transfer thread, after the handle has left the loop:
// the handle is the caller's again and may be cleaned up.
using TransferEnded = std::function<void(CURLcode)>;

// Hands a prepared easy handle to one of the process's two transfer threads, each of which waits
// on all of its transfers at once. The threads start on first use and live as long as the
// process; if they cannot be started, ended runs at once on the calling thread with
// CURLE_FAILED_INIT.
void start_transfer(CURL* easy, TransferEnded ended);

} // namespace tw
