#pragma once

#include <functional>

#include <curl/curl.h>

namespace tw {

// Runs once the transfer has ended, on the transfer thread, after the handle has left the loop:
// the handle is the caller's again and may be cleaned up.
using TransferEnded = std::function<void(CURLcode)>;

// Hands a prepared easy handle to the process's one transfer thread, which waits on all running
// transfers at once. The thread starts on first use and lives as long as the process; if it
// cannot be started, ended runs at once on the calling thread with CURLE_FAILED_INIT.
void start_transfer(CURL* easy, TransferEnded ended);

} // namespace tw
