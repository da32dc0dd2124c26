// One program a library: two programs writing the same books would each overwrite what the other
// saved. Where a session bus exists a second start finds the first the desktop's usual way, as a
// GtkApplication of the same identifier, and asks it to bring its window forward. The lock of the
// data folder holds without a bus too (and across sessions sharing one home); beside it the first
// program listens on a socket that later starts ask the same over.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gio/gunixsocketaddress.h>

#include "framework/gtk/gtk_state.hpp"

namespace tw {

namespace {

constexpr const char* kSocketName = "instance.socket";
// A program whose windows are closing ends within its close limit (closing.cpp); a later start
// waits that long and more for it before giving up.
constexpr gint64 kWaitForOther = 10 * G_TIME_SPAN_SECOND;
constexpr gulong kRetryMicroseconds = 50 * 1000;

std::string library_folder(const AppConfig& config) {
    gchar* folder = g_build_filename(g_get_user_data_dir(), config.identifier.c_str(), nullptr);
    std::string path = folder;
    g_free(folder);
    return path;
}

std::string socket_path(const std::string& folder) {
    gchar* path = g_build_filename(folder.c_str(), kSocketName, nullptr);
    std::string text = path;
    g_free(path);
    return text;
}

void present_windows(GtkBackend::State& state) {
    for (auto& w : state.windows)
        if (w->window && !w->closing)
            gtk_window_present(w->window);
}

void on_activate(GApplication*, gpointer data) {
    present_windows(*static_cast<GtkBackend::State*>(data));
}

gboolean on_later_start(GSocketService*, GSocketConnection*, GObject*, gpointer data) {
    present_windows(*static_cast<GtkBackend::State*>(data));
    return FALSE;
}

// False when another program holds the identifier on the session bus and was asked to show its
// window. Without a bus every start holds it.
bool register_application(GtkBackend::State& state, const AppConfig& config) {
    state.application = gtk_application_new(config.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    auto* application = G_APPLICATION(state.application);
    g_signal_connect(application, "activate", G_CALLBACK(on_activate), &state);
    GError* error = nullptr;
    if (!g_application_register(application, nullptr, &error)) {
        g_warning("not registered on the session bus: %s", error->message);
        g_error_free(error);
        return true;
    }
    if (!g_application_get_is_remote(application))
        return true;
    g_application_activate(application);
    if (GDBusConnection* bus = g_application_get_dbus_connection(application))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return false;
}

enum class Lock { Held, Taken, Unsupported };

Lock lock_folder(GtkBackend::State& state, const std::string& folder) {
    g_mkdir_with_parents(folder.c_str(), 0700);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (fd >= 0)
            close(fd);
        if (error == EWOULDBLOCK)
            return Lock::Taken;
        g_warning("the library folder %s cannot be locked (%s): a second Tomeweave on it would "
                  "not be noticed",
                  folder.c_str(), std::strerror(error));
        return Lock::Unsupported;
    }
    state.library_lock = fd;
    return Lock::Held;
}

void answer_later_starts(GtkBackend::State& state, const std::string& folder) {
    std::string path = socket_path(folder);
    // Whatever is there was left by a program that ended: the lock says no other one runs.
    unlink(path.c_str());
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    state.later_starts = g_socket_service_new();
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(state.later_starts), address,
                                       G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr,
                                       nullptr, &error)) {
        g_warning("later starts cannot bring this window forward: %s", error->message);
        g_error_free(error);
    }
    g_object_unref(address);
    g_signal_connect(state.later_starts, "incoming", G_CALLBACK(on_later_start), &state);
}

bool ask_to_present(const std::string& folder, GError** error) {
    GSocketAddress* address = g_unix_socket_address_new(socket_path(folder).c_str());
    GSocketClient* client = g_socket_client_new();
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, error);
    g_object_unref(client);
    g_object_unref(address);
    if (!connection)
        return false;
    g_object_unref(connection);
    return true;
}

} // namespace

bool claim_library(GtkBackend::State& state) {
    const AppConfig& config = state.app->context().config;
    if (!register_application(state, config))
        return false;
    std::string folder = library_folder(config);
    gint64 give_up = g_get_monotonic_time() + kWaitForOther;
    for (;;) {
        switch (lock_folder(state, folder)) {
        case Lock::Held:
            answer_later_starts(state, folder);
            return true;
        case Lock::Unsupported:
            return true;
        case Lock::Taken:
            break;
        }
        // The other program may be just starting, or closing and no longer answering.
        GError* error = nullptr;
        if (ask_to_present(folder, &error))
            return false;
        if (g_get_monotonic_time() > give_up) {
            g_printerr("Tomeweave is already open with the library in %s, and its window could "
                       "not be brought forward: %s\n",
                       folder.c_str(), error->message);
            g_error_free(error);
            state.exit_code = 1;
            return false;
        }
        g_error_free(error);
        g_usleep(kRetryMicroseconds);
    }
}

void stop_answering_later_starts(GtkBackend::State& state) {
    if (state.later_starts) {
        g_socket_service_stop(state.later_starts);
        g_socket_listener_close(G_SOCKET_LISTENER(state.later_starts));
    }
    // Leaves the identifier on the bus to the next start, which then waits for the library lock.
    auto* application = state.application ? G_APPLICATION(state.application) : nullptr;
    if (!application || !g_application_get_is_registered(application) ||
        g_application_get_is_remote(application))
        return;
    if (GDBusConnection* bus = g_application_get_dbus_connection(application))
        g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "ReleaseName",
                               g_variant_new("(s)", g_application_get_application_id(application)),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

void release_library(GtkBackend::State& state) {
    if (state.later_starts) {
        g_socket_listener_close(G_SOCKET_LISTENER(state.later_starts));
        g_clear_object(&state.later_starts);
    }
    g_clear_object(&state.application);
    if (state.library_lock >= 0) {
        close(state.library_lock);
        state.library_lock = -1;
    }
}

} // namespace tw
