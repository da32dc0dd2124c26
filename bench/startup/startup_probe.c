/* Preloaded into both programs: notes when the first page call (a request for /__ipc/) reaches the
 * scheme handler, as CLOCK_MONOTONIC nanoseconds in the file named by TOMEWEAVE_STARTUP_PROBE. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

const char* webkit_uri_scheme_request_get_uri(WebKitURISchemeRequest* request) {
    static const char* (*real)(WebKitURISchemeRequest*);
    static int noted;
    if (!real)
        real = (const char* (*)(WebKitURISchemeRequest*))dlsym(RTLD_NEXT, __func__);
    const char* uri = real(request);
    const char* file = getenv("TOMEWEAVE_STARTUP_PROBE");
    if (!noted && uri && file && strstr(uri, "/__ipc/")) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        noted = 1;
        FILE* out = fopen(file, "w");
        if (out) {
            fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
            fclose(out);
        }
    }
    return uri;
}
