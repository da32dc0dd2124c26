#include "ipc.hpp"

#include "main_thread.hpp"

namespace tw {

namespace {
HttpResponse json_response(int status, const Json& value) {
    return HttpResponse{status, "application/json", {},
                        value.dump(-1, ' ', false, Json::error_handler_t::replace)};
}
} // namespace

void Responder::answer(int status, const Json& value) {
    if (answered_.exchange(true))
        return;
    run_on_main([deliver = deliver_, response = json_response(status, value)]() mutable {
        deliver(std::move(response));
    });
}

HttpResponse error_response(const std::string& text) { return json_response(400, Json(text)); }

} // namespace tw
