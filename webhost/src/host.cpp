// The window, the web view, the URI scheme and the script-message bridge.
//
// Everything here runs on the GTK main thread. Answers from worker threads come back through
// post_to_main. Messages from the page are untrusted: they are accepted only while the web view
// shows a page of our own scheme, and every field is read and checked before use.
#include "webhost/host.hpp"

#include "teno_about/framework.hpp"
#include "teno_base/xdg.hpp"
#include "teno_glib/owned.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <unistd.h>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "webhost/answer_pieces.hpp"
#include "webhost/commands.hpp"
#include "webhost/message.hpp"
#include "webhost/operations.hpp"
#include "webhost/updater_operations.hpp"

extern "C" GResource* webhost_bundle_get_resource(void);

namespace webhost {

namespace {

using teno_glib::ObjectPtr;
using teno_glib::Owned;
using UserScriptPtr = Owned<WebKitUserScript, webkit_user_script_unref>;

constexpr const char* message_handler_name = "tenoHost";
constexpr const char* bridge_resource = "/org/tenosuite/webhost/bridge.js";
// Test builds under automation: records every script error, unhandled rejection and policy violation.
constexpr const char* error_recorder_resource = "/org/tenosuite/webhost/error-recorder.js";
// Keeps the engine's own context menu from showing.
constexpr const char* no_engine_menu_resource = "/org/tenosuite/webhost/no-engine-menu.js";
// Reading answers' JSON: put before the bridge and before the worker that reads large answers.
constexpr const char* answer_decode_resource = "/org/tenosuite/webhost/answer-decode.js";
constexpr const char* answer_reader_resource = "/org/tenosuite/webhost/answer-reader.js";
// Where the bridge loads that worker from: the one file of the framework's own the scheme serves.
constexpr std::string_view answer_reader_path = "/_webhost/answer-reader.js";

std::string framework_file(const char* resource)
{
    const teno_glib::BytesPtr bytes(
        g_resource_lookup_data(webhost_bundle_get_resource(), resource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    return std::string(static_cast<const char*>(g_bytes_get_data(bytes.get(), nullptr)), g_bytes_get_size(bytes.get()));
}

Served answer_reader(std::string_view csp)
{
    std::string source = framework_file(answer_decode_resource) + "\n" + framework_file(answer_reader_resource);
    Served served;
    served.content_type = std::string(content_type_for(answer_reader_path));
    served.csp = std::string(csp);
    served.body.reset(g_bytes_new(source.data(), source.size()));
    return served;
}

void free_function(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean call_function(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// A reply the page is waiting for. Created and destroyed on the main thread only.
//
// It holds the reply alone, never the script context the message came in: the engine reads every
// reply in a context of its own, which it lets go after some idle seconds and makes anew. A context
// kept for a later answer may be one the engine has let go, so a value made in it is read in
// another engine's heap, and the last reference, dropped here, ends the old engine under it (the
// program died after a chooser had stayed open a while). The answer therefore goes as the text of
// the engine's error reply, which takes no script value: the bridge reads it as the answer.
class PendingReply {
public:
    explicit PendingReply(WebKitScriptMessageReply* reply) : m_reply(webkit_script_message_reply_ref(reply)) { }
    void send(const std::string& text)
    {
        webkit_script_message_reply_return_error_message(m_reply.get(), text.c_str());
    }

private:
    Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> m_reply;
};

// Settles the page's promise with the text, made in the message's own context: only while the
// engine's signal runs is that context the one the engine reads the reply in.
void return_text(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& text)
{
    // From the bytes with their length: a third of the time of a C string (no length scan, no
    // round through UTF-16), which shows on a map layer's pieces.
    const teno_glib::BytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
    const ObjectPtr<JSCValue> value(jsc_value_new_string_from_bytes(jsc_value_get_context(message), bytes.get()));
    webkit_script_message_reply_return_value(reply, value.get());
}

// The web view's folder under one of the user's base folders; "" when there is none, so that
// nothing is written relative to the working folder.
std::string webview_folder(const std::optional<std::filesystem::path>& base, const std::string& identifier)
{
    return base ? base->string() + "/" + identifier + "/webview" : std::string();
}

}

std::string framework_version()
{
    return std::string(teno_about::framework_name) + " " + std::string(teno_about::framework_version);
}

void post_to_main(std::function<void()> fn)
{
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, call_function, new std::function<void()>(std::move(fn)),
        free_function);
}

struct Host {
    HostConfig config;
    CallHandler handler;
    CommandTable<WindowOps> operations = window_operations();
    WorkerPool no_tasks { 1 }; // window operations are all sync; never starts a thread
    WindowOps ops;
    CommandTable<UpdaterOps> updater_table; // empty when the program has no updater
    UpdaterOps updater;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    ObjectPtr<WebKitWebContext> context;
    bool web_process_alive = true;
    bool without_gl = false;
    // The updater's checks and downloads, never on the main thread. Last, so it is joined before
    // what its tasks use goes.
    WorkerPool update_pool { 2 };
    // Given to the bridge of the top frame only; see message.hpp.
    std::string call_key = new_call_key();
    // Answers too large for one message, until the page has asked for their pieces. Shared with
    // the answers posted to the main loop.
    std::shared_ptr<AnswerPieces> pieces = std::make_shared<AnswerPieces>();

    std::string origin() const { return config.scheme + "://" + config.origin_host + "/"; }
    bool is_ours(std::string_view uri) const { return uri.starts_with(origin()); }

    void emit(std::string_view name, const nlohmann::ordered_json& payload)
    {
        if (!view)
            return;
        std::string script = "window.__tenoHostEmit && window.__tenoHostEmit(" + compact_json(std::string(name)) + ","
            + compact_json(payload) + ");";
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

namespace {

void scheme_request_cb(WebKitURISchemeRequest* request, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    const char* asked = webkit_uri_scheme_request_get_path(request);
    std::string_view path = asked ? asked : "";
    Served served = !host->is_ours(uri) ? serve(Assets {}, "", host->config.csp)
        : path == answer_reader_path    ? answer_reader(host->config.csp)
                                        : serve(host->config.assets, path, host->config.csp);
    gsize length = g_bytes_get_size(served.body.get());
    const ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(served.body.get()));
    const ObjectPtr<WebKitURISchemeResponse> owned_response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    WebKitURISchemeResponse* response = owned_response.get();
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(served.status),
        served.status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", served.csp.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
        // Links to the outside world go through open_in_browser; the view itself stays on our page.
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string_view target = uri ? uri : "";
        if (host->is_ours(target) || target == "about:blank")
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
        // A response the view cannot show would become a download.
        if (webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision)))
            webkit_policy_decision_use(decision);
        else
            webkit_policy_decision_ignore(decision);
        return TRUE;
    default:
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
}

GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }

gboolean permission_request_cb(WebKitWebView*, WebKitPermissionRequest* request, gpointer)
{
    webkit_permission_request_deny(request);
    return TRUE;
}

// The page is gone until it loads again; say why on standard error, where a test's log or a
// terminal shows it.
void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    host->web_process_alive = false;
    host->pieces->clear();
    const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED   ? "it crashed"
        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "it used more memory than allowed"
                                                             : "it was ended";
    std::fprintf(stderr, "%s: the page's process stopped: %s\n", host->config.product.c_str(), why);
}

// A page that goes away asks for no more pieces.
void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer data)
{
    if (event == WEBKIT_LOAD_STARTED)
        static_cast<Host*>(data)->pieces->clear();
}

// A piece of a large answer settles the page's promise with its own text (any text can be a
// piece, so never an envelope) while the message is handled; a piece that is not there rejects it.
void give_piece(Host& host, const nlohmann::json& args, JSCValue* message, WebKitScriptMessageReply* reply)
{
    const auto number = [&](const char* key) -> std::optional<std::uint64_t> {
        auto found = args.is_object() ? args.find(key) : args.end();
        if (found == args.end() || !found->is_number_unsigned())
            return std::nullopt;
        return found->get<std::uint64_t>();
    };
    const auto id = number("id");
    const auto index = number("index");
    auto piece = id && index ? host.pieces->piece(*id, *index)
                             : std::expected<std::string, std::string>(std::unexpect, piece_gone_text);
    if (piece)
        return_text(reply, message, *piece);
    else
        webkit_script_message_reply_return_error_message(reply, piece.error().c_str());
}

void run_operation(Host& host, const std::string& name, nlohmann::json args, Responder responder)
{
    if (host.updater_table.find(name)) {
        dispatch(host.updater_table, name, std::move(args), host.updater, host.update_pool, std::move(responder));
        return;
    }
    if (!host.operations.find(name)) {
        responder.fail(operation_not_allowed_text(name));
        return;
    }
    dispatch(host.operations, name, std::move(args), host.ops, host.no_tasks, std::move(responder));
}

gboolean script_message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    auto pending = std::make_shared<PendingReply>(reply);
    // The sink hands its reference on to the posted closure, so the reply is released on the main
    // thread, after it was sent, even when a worker answered. A large answer goes in pieces.
    const auto responder = [&] {
        return Responder([pending, pieces = host->pieces](Answer answer) mutable {
            post_to_main(
                [pending = std::move(pending), pieces = std::move(pieces),
                    text = envelope(std::move(answer))]() mutable { pending->send(pieces->start(std::move(text))); });
        });
    };
    const char* uri = host->view ? webkit_web_view_get_uri(host->view) : nullptr;
    if (!uri || !host->is_ours(uri)) {
        responder().fail("calls are accepted only from the program's own page");
        return TRUE;
    }
    if (!jsc_value_is_string(value)) {
        responder().fail(std::string(not_a_call_text));
        return TRUE;
    }
    // Its length in UTF-16 units, never more than its length in UTF-8: a message far over the
    // bound is refused before it is even copied.
    const ObjectPtr<JSCValue> units(jsc_value_object_get_property(value, "length"));
    const double length = units && jsc_value_is_number(units.get()) ? jsc_value_to_double(units.get()) : 0;
    if (length > static_cast<double>(max_message_bytes)) {
        responder().fail(std::string(message_too_large_text));
        return TRUE;
    }
    const teno_glib::TextPtr text(jsc_value_to_string(value));
    auto call = without_call_key(text.get(), host->call_key);
    std::expected<Message, std::string> message =
        call ? read_message(*call) : std::expected<Message, std::string>(std::unexpect, std::move(call.error()));
    if (!message) {
        responder().fail(std::move(message.error()));
        return TRUE;
    }
    if (message->kind == Message::Kind::Piece)
        give_piece(*host, message->args, value, reply);
    else if (message->kind == Message::Kind::Command)
        host->handler(
            Call { std::move(message->name), std::move(message->args), responder(), GTK_WINDOW(host->window) });
    else
        run_operation(*host, message->name, std::move(message->args), responder());
    return TRUE;
}

gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    // The page decides about closing when it listens; a page that cannot answer never keeps the
    // window open.
    if (host->ops.close_watched && host->web_process_alive) {
        host->emit("close-requested", nlohmann::ordered_json::object());
        return TRUE;
    }
    return FALSE;
}

void destroy_cb(GtkWidget*, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    host->window = nullptr;
    host->ops.window = nullptr;
    gtk_main_quit();
}

gboolean configure_event_cb(GtkWidget* widget, GdkEventConfigure*, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    if (width != host->ops.last_width || height != host->ops.last_height) {
        host->ops.last_width = width;
        host->ops.last_height = height;
        host->emit("resized", { { "width", width }, { "height", height } });
    }
    return FALSE;
}

void is_active_cb(GObject* object, GParamSpec*, gpointer data)
{
    static_cast<Host*>(data)->emit("focus-changed", static_cast<bool>(gtk_window_is_active(GTK_WINDOW(object))));
}

gboolean button_press_cb(GtkWidget*, GdkEventButton* event, gpointer data)
{
    static_cast<Host*>(data)->ops.remember_press(event);
    return FALSE;
}

gboolean button_release_cb(GtkWidget*, GdkEventButton* event, gpointer data)
{
    static_cast<Host*>(data)->ops.remember_release(event);
    return FALSE;
}

// The page's window.close(), or WebDriver ending its session: the same as the window manager's close.
void view_close_cb(WebKitWebView*, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    if (host->ops.request_close)
        host->ops.request_close();
}

#ifdef TENO_WEBDRIVER
WebKitWebView* automation_create_web_view_cb(WebKitAutomationSession*, gpointer data)
{
    return static_cast<Host*>(data)->view;
}

void automation_started_cb(WebKitWebContext*, WebKitAutomationSession* session, gpointer data)
{
    auto* host = static_cast<Host*>(data);
    const Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), host->config.product.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(automation_create_web_view_cb), host);
}
#endif

bool automation_enabled(const HostConfig& config)
{
#ifdef TENO_WEBDRIVER
    return config.automation;
#else
    (void)config;
    return false;
#endif
}

ObjectPtr<WebKitWebContext> make_context(Host& host)
{
    std::string data = webview_folder(teno_base::xdg::data_home(), host.config.identifier);
    std::string cache = webview_folder(teno_base::xdg::cache_home(), host.config.identifier);
    const ObjectPtr<WebKitWebsiteDataManager> manager((data.empty() || cache.empty())
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                cache.c_str(), nullptr));
    ObjectPtr<WebKitWebContext> owned(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* context = owned.get();
    // One local document: the smallest memory caches, and no spell checker to load.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_set_spell_checking_enabled(context, FALSE);
    webkit_web_context_register_uri_scheme(context, host.config.scheme.c_str(), scheme_request_cb, &host, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // A secure context: the page's clipboard needs it.
    webkit_security_manager_register_uri_scheme_as_secure(security, host.config.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, host.config.scheme.c_str());
    g_signal_connect(context, "download-started", G_CALLBACK(download_started_cb), &host);
#ifdef TENO_WEBDRIVER
    if (automation_enabled(host.config)) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(automation_started_cb), &host);
    }
#endif
    return owned;
}

// Adds a script of the framework's bundle that runs at document start in the top frame.
void add_start_script(WebKitUserContentManager* manager, const char* resource)
{
    std::string source = framework_file(resource);
    const UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

// scheme://host[:port] of an address; "" when it has none.
std::string site_origin(const std::string& address)
{
    const teno_glib::UriPtr uri(g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri)
        return {};
    std::string origin;
    if (const char* host = g_uri_get_host(uri.get())) {
        origin = std::string(g_uri_get_scheme(uri.get())) + "://" + host;
        if (g_uri_get_port(uri.get()) > 0)
            origin += ":" + std::to_string(g_uri_get_port(uri.get()));
    }
    return origin;
}

// What the bridge offers besides commands, told to it before it runs: whether there is an updater,
// the suite site it asks and, in test builds, when the page checks first.
std::string bridge_options_script(const Host& host)
{
    nlohmann::ordered_json options = { { "updater", !host.updater_table.names().empty() } };
    if (host.config.updater)
        options["siteOrigin"] = site_origin(host.config.updater->endpoint);
    if (automation_enabled(host.config) && host.config.update_first_check_ms > 0)
        options["updateFirstCheckMs"] = host.config.update_first_check_ms;
    return "Object.defineProperty(window, '__tenoHostOptions', { value: Object.freeze(" + compact_json(options)
        + "), writable: false, configurable: false, enumerable: false });";
}

// The bridge, given the key that lets its calls through: an argument of the function it runs in,
// so no page script can read it.
std::string bridge_script(const Host& host)
{
    return "(function (callKey) {\n" + framework_file(answer_decode_resource) + "\n" + framework_file(bridge_resource)
        + "\n})(" + compact_json(host.call_key) + ");";
}

ObjectPtr<WebKitUserContentManager> make_content_manager(Host& host)
{
    ObjectPtr<WebKitUserContentManager> owned(webkit_user_content_manager_new());
    WebKitUserContentManager* manager = owned.get();
    if (automation_enabled(host.config))
        add_start_script(manager, error_recorder_resource);
    add_start_script(manager, no_engine_menu_resource);
    const UserScriptPtr options(webkit_user_script_new(bridge_options_script(host).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, options.get());
    const UserScriptPtr bridge(webkit_user_script_new(bridge_script(host).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, bridge.get());
    g_signal_connect(manager, "script-message-with-reply-received::tenoHost", G_CALLBACK(script_message_cb), &host);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, message_handler_name, nullptr);
    return owned;
}

// A DRM render node is what a hardware GL driver needs; without one Mesa falls back to software.
bool gpu_render_node_present()
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0)
            return true;
    }
    return false;
}

// Without a GPU, accelerated compositing runs on a software GL renderer, which costs the web process
// about a second of CPU and 80 MB at start for nothing the page needs. Under automation the
// compositor stays: WebDriver's screenshots are taken from its frames.
bool draw_without_gl(const HostConfig& config) { return !automation_enabled(config) && !gpu_render_node_present(); }

// When the compositor does run on the software GL renderer, the engine's painting threads drawing
// with it beside the compositor's thread crash that renderer now and then (a fault inside Mesa's
// swrast_dri.so on a SkiaGPUWorker thread), which ends the page. Painted on the CPU, the tiles
// leave GL to the compositor's thread alone. A value the user set stays.
bool paint_on_cpu(const HostConfig& config) { return automation_enabled(config) && !gpu_render_node_present(); }

// Drawing without GL, the web process paints into shared memory and the window shows those bitmaps
// with cairo, so this process needs no GL either. Left alone, GTK probes GLX for its visuals and the
// engine opens an EGL display to look for a render device; each loads the software GL driver and
// its compiler library (about 30 MB and a third of a second of CPU here). Set before GTK starts,
// while no other thread exists; a value the user set stays. The web processes inherit them, and so
// would a program started from here, which on a machine without a GPU draws in software anyway.
void leave_gl_unloaded()
{
    setenv("GDK_GL", "disable", 0);
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // Any name stops the search; with the transport above turned off nothing opens it.
    setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
}

// The page plays no media, draws with a 2D canvas and never navigates back: those engines stay
// unloaded.
void leave_out_unused_engine_parts(WebKitSettings* settings, bool without_gl)
{
    webkit_settings_set_enable_webgl(settings, FALSE);
    webkit_settings_set_enable_webaudio(settings, FALSE);
    webkit_settings_set_enable_media(settings, FALSE);
    webkit_settings_set_enable_mediasource(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, FALSE);
    webkit_settings_set_enable_encrypted_media(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    if (without_gl)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

// The view never leaves our page (links out go through open_in_browser), so the engine must not
// resolve or connect to a host the page names before a navigation there is refused: it would on a
// click on a link and for <link rel=preconnect> or dns-prefetch. Those features are looked up by
// name; an engine without one has nothing to turn off.
void make_no_speculative_connections(WebKitSettings* settings)
{
    constexpr std::string_view speculative[] = { "LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch",
        "LinkPrefetch" };
    const Owned<WebKitFeatureList, webkit_feature_list_unref> features(webkit_settings_get_all_features());
    for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
        const char* identifier = webkit_feature_get_identifier(feature);
        for (std::string_view name : speculative)
            if (identifier && name == identifier)
                webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
}

void build_window(Host& host)
{
    host.context = make_context(host);
    const ObjectPtr<WebKitUserContentManager> manager = make_content_manager(host);
    const ObjectPtr<WebKitSettings> owned_settings(webkit_settings_new());
    WebKitSettings* settings = owned_settings.get();
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, automation_enabled(host.config));
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    leave_out_unused_engine_parts(settings, host.without_gl);
    make_no_speculative_connections(settings);
    // A floating reference: the window sinks it.
    host.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", host.context.get(),
        "user-content-manager", manager.get(), "settings", settings, "is-controlled-by-automation",
        automation_enabled(host.config) ? TRUE : FALSE, nullptr));
    g_signal_connect(host.view, "decide-policy", G_CALLBACK(decide_policy_cb), &host);
    g_signal_connect(host.view, "create", G_CALLBACK(create_cb), &host);
    g_signal_connect(host.view, "permission-request", G_CALLBACK(permission_request_cb), &host);
    g_signal_connect(host.view, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), &host);
    g_signal_connect(host.view, "load-changed", G_CALLBACK(load_changed_cb), &host);
    g_signal_connect(host.view, "button-press-event", G_CALLBACK(button_press_cb), &host);
    g_signal_connect(host.view, "button-release-event", G_CALLBACK(button_release_cb), &host);
    g_signal_connect(host.view, "close", G_CALLBACK(view_close_cb), &host);

    host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    host.ops.window = GTK_WINDOW(host.window);
    host.ops.request_close = [&host] {
        if (host.window && !delete_event_cb(host.window, nullptr, &host))
            gtk_widget_destroy(host.window);
    };
    gtk_window_set_title(GTK_WINDOW(host.window), host.config.window.title.c_str());
    gtk_window_set_role(GTK_WINDOW(host.window), host.config.window.label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(host.window), host.config.window.width, host.config.window.height);
    if (host.config.window.min_width > 0 || host.config.window.min_height > 0) {
        GdkGeometry geometry {};
        geometry.min_width = host.config.window.min_width;
        geometry.min_height = host.config.window.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(host.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_container_add(GTK_CONTAINER(host.window), GTK_WIDGET(host.view));
    g_signal_connect(host.window, "delete-event", G_CALLBACK(delete_event_cb), &host);
    g_signal_connect(host.window, "destroy", G_CALLBACK(destroy_cb), &host);
    g_signal_connect(host.window, "configure-event", G_CALLBACK(configure_event_cb), &host);
    g_signal_connect(host.window, "notify::is-active", G_CALLBACK(is_active_cb), &host);

    std::string page = host.origin() + host.config.window.page;
    webkit_web_view_load_uri(host.view, page.c_str());
    gtk_widget_show_all(host.window);
}

}

int run(const std::function<HostConfig()>& build_config, CallHandler handler)
{
    HostConfig config;
    std::string failure = run_on_large_stack([&] { config = build_config(); });
    if (!failure.empty()) {
        std::fprintf(stderr, "%s\n", failure.c_str());
        return startup_failure_status;
    }
    const bool without_gl = draw_without_gl(config);
    if (without_gl)
        leave_gl_unloaded();
    else if (paint_on_cpu(config))
        setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        std::string why = (display && *display) || (wayland && *wayland)
            ? "the display could not be opened"
            : "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        std::fprintf(stderr, "error while running %s: %s\n", config.product.c_str(), why.c_str());
        return startup_failure_status;
    }
    auto host = std::make_unique<Host>();
    host->config = std::move(config);
    host->handler = std::move(handler);
    host->without_gl = without_gl;
    host->ops.program = host->config.program;
    host->ops.arguments = host->config.arguments;
    if (host->config.updater) {
        host->updater_table = updater_operations();
        host->updater.config = *host->config.updater;
        Host* target = host.get();
        host->updater.progress = [target](const nlohmann::ordered_json& event) {
            post_to_main([target, event] { target->emit("updater-progress", event); });
        };
    }
    build_window(*host);
    gtk_main();
    int status = host->ops.exit_status;
    if (host->window)
        gtk_widget_destroy(host->window);
    host->context.reset();
    return status;
}

}
