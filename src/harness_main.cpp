// tomeweave-harness [--port N]: the application served over HTTP on 127.0.0.1 for end-to-end tests.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/assets.hpp"
#include "framework/http/harness_backend.hpp"
#include "src/lib/startup.hpp"

// Arguments are read left to right: a later --port replaces an earlier one, and any other
// argument, or a trailing --port with no value after it, prints the usage line and exits with
// status 2.
int main(int argc, char** argv) {
    unsigned port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            char* end = nullptr;
            unsigned long value = std::strtoul(argv[++i], &end, 10);
            // A non-digit left after the number, as in 80x, or a value above 65535 is refused
            // before the backend is built.
            if (*end != '\0' || value > 65535) {
                std::fprintf(stderr, "tomeweave-harness: invalid port %s\n", argv[i]);
                return 2;
            }
            port = static_cast<unsigned>(value);
        } else {
            std::fprintf(stderr, "usage: tomeweave-harness [--port N]\n");
            return 2;
        }
    }
    tw::HarnessBackend backend(port);
    return tw::run_application(backend, tw::generated_context, tw::embedded_asset_table());
}
