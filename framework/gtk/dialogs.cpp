/*
 * Shows the backend's native file chooser and message box, and opens URLs through the desktop's
 * application registry. file_dialog and message_dialog build their GTK dialog inside run_on_main
 * and return at once. They hand a heap copy of the completion callback to the dialog's "response"
 * signal, and the response handler calls it with the user's choice and then frees it. The owner is
 * the open window with the request's label, or no parent when none matches. open_url works on the
 * caller's thread and returns an error text, or nullopt when the launch succeeded.
 */
#include <filesystem>

#include "framework/gtk/gtk_state.hpp"
#include "framework/main_thread.hpp"

namespace tw {

namespace {

using PathsDone = std::function<void(std::optional<std::vector<std::string>>)>;

// "json" -> "*.[jJ][sS][oO][nN]": GTK 3 compares patterns with case, users' files do not care.
std::string extension_pattern(const std::string& extension) {
    // Each character of the extension becomes one pattern element: a letter becomes a bracket of
    // both cases, a glob metacharacter becomes a bracket holding only itself so it matches
    // literally, and anything else stays as it is; "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
    std::string pattern = "*.";
    for (char c : extension) {
        // The GLib ASCII case functions leave digits, punctuation and non-ASCII bytes unchanged,
        // so lower == upper picks those out, and UTF-8 bytes pass through one by one.
        char lower = g_ascii_tolower(c), upper = g_ascii_toupper(c);
        if (lower == upper) {
            if (c == '[' || c == ']' || c == '*' || c == '?')
                pattern += std::string("[") + c + "]";
            else
                pattern += c;
        } else {
            pattern += std::string("[") + lower + upper + "]";
        }
    }
    return pattern;
}

// Each FileFilter becomes one named GTK filter, in vector order, with every extension added as an
// alternative pattern; "*" stays a bare wildcard so it also matches names without a dot, and an
// empty vector adds no filter at all.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& extension : f.extensions)
            gtk_file_filter_add_pattern(
                filter, extension == "*" ? "*" : extension_pattern(extension).c_str());
        gtk_file_chooser_add_filter(chooser, filter); // takes the floating reference
    }
}

// An existing directory only sets the folder. Otherwise the parent folder is used if it exists, a
// save dialog suggests the file name, and an open dialog preselects the file only when the path is
// absolute and exists; "/home/u/books/new.json" in a save dialog gives folder "/home/u/books" and
// name "new.json". The error_code makes filesystem failures count as false instead of throwing.
void apply_default_path(GtkFileChooser* chooser, const FileDialogRequest& request) {
    if (!request.default_path || request.default_path->empty())
        return;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path(*request.default_path);
    if (fs::is_directory(path, ec)) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
        return;
    }
    fs::path folder = path.parent_path();
    if (!folder.empty() && fs::is_directory(folder, ec))
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (request.kind == FileDialogRequest::Kind::Save && path.has_filename())
        gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    else if (path.is_absolute() && fs::exists(path, ec))
        gtk_file_chooser_set_filename(chooser, path.c_str());
}

// Only an accept with at least one name yields a list; cancel, closing the chooser or an empty
// accept all reach the callback as nullopt, so the caller sees a single "nothing chosen" case.
// After the call the callback copy is deleted and the reference from gtk_file_chooser_native_new
// is released.
void on_file_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* done = static_cast<PathsDone*>(data);
    std::optional<std::vector<std::string>> picked;
    if (response == GTK_RESPONSE_ACCEPT) {
        picked.emplace();
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* n = names; n; n = n->next)
            picked->push_back(static_cast<const char*>(n->data));
        // The names were copied into std::string, so the GLib strings and list nodes are freed
        // here.
        g_slist_free_full(names, g_free);
        if (picked->empty())
            picked.reset();
    }
    (*done)(std::move(picked));
    delete done;
    g_object_unref(dialog);
}

struct MessageDone {
    std::function<void(bool)> done;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<MessageDone*>(data);
    // OK and Yes confirm; Cancel, No and any other response, such as closing the box, give false.
    // The box is destroyed before done runs.
    bool confirmed = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    pending->done(confirmed);
    delete pending;
}

// Any kind other than "warning" or "error", the empty string included, shows as information.
GtkMessageType message_type(const std::string& kind) {
    if (kind == "warning")
        return GTK_MESSAGE_WARNING;
    if (kind == "error")
        return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

// Matches name against each installed application's ID with or without ".desktop", its display
// name and the basename of its executable, stopping at the first match in g_app_info_get_all
// order. The result is a new reference the caller must unref, or null.
GAppInfo* find_application(const std::string& name) {
    GList* all = g_app_info_get_all();
    GAppInfo* found = nullptr;
    std::string desktop_id = name + ".desktop";
    for (GList* a = all; a && !found; a = a->next) {
        auto* info = G_APP_INFO(a->data);
        const char* id = g_app_info_get_id(info);
        const char* display = g_app_info_get_name(info);
        const char* executable = g_app_info_get_executable(info);
        gchar* base = executable ? g_path_get_basename(executable) : nullptr;
        if ((id && (name == id || desktop_id == id)) || (display && name == display) ||
            (base && name == base))
            found = G_APP_INFO(g_object_ref(info));
        g_free(base);
    }
    g_list_free_full(all, g_object_unref);
    return found;
}

} // namespace

void GtkBackend::file_dialog(FileDialogRequest request, PathsDone done) {
    run_on_main([state = state_.get(), request = std::move(request), done = std::move(done)] {
        BrowserWindow* owner = state->find(request.window_label);
        bool save = request.kind == FileDialogRequest::Kind::Save;
        // Save wins over directory, and a save dialog never allows multiple selection.
        GtkFileChooserAction action = save                ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                          : GTK_FILE_CHOOSER_ACTION_OPEN;
        // An empty title passes null so GTK supplies its own; the null button labels likewise
        // leave GTK's defaults.
        GtkFileChooserNative* dialog =
            gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                        owner ? owner->window : nullptr, action, nullptr, nullptr);
        auto* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_select_multiple(chooser, request.multiple && !save);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
        add_filters(chooser, request.filters);
        apply_default_path(chooser, request);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        // The new PathsDone is owned by the handler, which deletes it after calling it.
        g_signal_connect(dialog, "response", G_CALLBACK(on_file_dialog_response),
                         new PathsDone(done));
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
}

void GtkBackend::message_dialog(MessageDialogRequest request, std::function<void(bool)> done) {
    run_on_main([state = state_.get(), request = std::move(request), done = std::move(done)] {
        BrowserWindow* owner = state->find(request.window_label);
        // GTK_BUTTONS_NONE lets the code below add buttons with the request's own labels; "%s"
        // keeps the message from being read as a format string.
        GtkWidget* dialog = gtk_message_dialog_new(
            owner ? owner->window : nullptr,
            GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
            message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.message.c_str());
        if (!request.title.empty())
            gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
        auto* box = GTK_DIALOG(dialog);
        using Buttons = MessageDialogRequest::Buttons;
        switch (request.buttons) {
        case Buttons::Ok:
            // The defaults carry GTK mnemonics: the underscore marks the access key.
            gtk_dialog_add_button(box, request.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
            break;
        case Buttons::OkCancel:
            gtk_dialog_add_button(box, request.cancel_label.value_or("_Cancel").c_str(),
                                  GTK_RESPONSE_CANCEL);
            gtk_dialog_add_button(box, request.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
            break;
        case Buttons::YesNo:
            gtk_dialog_add_button(box, request.cancel_label.value_or("_No").c_str(),
                                  GTK_RESPONSE_NO);
            gtk_dialog_add_button(box, request.ok_label.value_or("_Yes").c_str(), GTK_RESPONSE_YES);
            break;
        }
        bool yes_no = request.buttons == Buttons::YesNo;
        // Cancel or No becomes the default only when asked for and the box has such a button, so
        // with Buttons::Ok cancel_is_default is ignored and OK stays the default.
        if (request.cancel_is_default && request.buttons != Buttons::Ok)
            gtk_dialog_set_default_response(box, yes_no ? GTK_RESPONSE_NO : GTK_RESPONSE_CANCEL);
        else
            gtk_dialog_set_default_response(box, yes_no ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
        g_signal_connect(dialog, "response", G_CALLBACK(on_message_response),
                         new MessageDone{done});
        gtk_widget_show_all(dialog);
    });
}

std::optional<std::string> GtkBackend::open_url(const std::string& url,
                                                const std::optional<std::string>& with) {
    GError* error = nullptr;
    gboolean opened = FALSE;
    if (with) {
        GAppInfo* app = find_application(*with);
        if (!app)
            return "no application named " + *with;
        // A one-node GList on the stack whose data is the URL; it only has to live for the launch
        // call.
        GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
        opened = g_app_info_launch_uris(app, &uris, nullptr, &error);
        g_object_unref(app);
    } else {
        opened = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
    }
    if (opened)
        return std::nullopt;
    // A failed launch that left no GError still returns a message naming the URL.
    std::string text = error ? error->message : "the system could not open " + url;
    g_clear_error(&error);
    return text;
}

} // namespace tw
