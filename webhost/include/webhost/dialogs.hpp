// Native file dialogs for task commands: a request (open or save, filters, suggested name), a
// provider that shows it and calls back once, and the blocking wait a task does for the answer.
//
// A provider shows the dialog wherever it must (GTK on the main thread) and calls the reply once,
// from any thread, with the chosen path, nothing (cancelled) or a failure text. A reply that is
// destroyed without having been called closes the channel: the waiting task then answers
// "receiving on a closed channel". Paths keep their exact bytes.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webhost {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions; // without the dot; offered as "*.{extension}"
    bool operator==(const DialogFilter&) const = default;
};

struct DialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    std::vector<DialogFilter> filters;
    std::string suggested; // save dialogs only; empty for none
    bool operator==(const DialogRequest&) const = default;
};

// The chosen path, or nothing when the user cancelled; or the provider's failure text.
using DialogAnswer = std::expected<std::optional<std::filesystem::path>, std::string>;
using DialogReply = std::move_only_function<void(DialogAnswer)>;

// When the reply was dropped without an answer.
inline constexpr std::string_view closed_channel_text = "receiving on a closed channel";
// When the dialog's answer names no local file (a remote location, say).
inline constexpr std::string_view not_a_local_file_text = "the chosen file is not a local file";

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // Shows the dialog without waiting for it; `reply` is called at most once, from any thread.
    virtual void show(DialogRequest request, DialogReply reply) = 0;
    // Drops every dialog still open, and from now on every new one at once, so no task is left
    // waiting when the program ends. GtkDialogs: call on the main thread.
    virtual void close_all() = 0;
};

// Shows the dialog and waits for its answer. Must not be called on the GTK main thread (the
// GTK provider needs that thread free), nor while holding anything another command waits for.
[[nodiscard]] DialogAnswer ask(DialogProvider& provider, DialogRequest request);

// GtkFileChooserNative, shown from the GTK main thread with no parent window; save dialogs ask
// before overwriting. The main loop must be running.
class GtkDialogs final : public DialogProvider {
public:
    GtkDialogs();
    ~GtkDialogs() override;
    GtkDialogs(const GtkDialogs&) = delete;
    GtkDialogs& operator=(const GtkDialogs&) = delete;

    void show(DialogRequest request, DialogReply reply) override;
    void close_all() override;

    struct Shown;

private:
    std::shared_ptr<Shown> m_shown;
};

}
