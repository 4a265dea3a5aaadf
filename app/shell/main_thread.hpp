#pragma once
// The one way into the GTK thread from anywhere else.

#include <functional>

namespace zenvara_app::shell {

/// Runs `work` later on the thread that runs the default GLib main context
/// (the GTK thread), in the order posted. Safe to call from any thread,
/// including the GTK thread itself, where it still runs on a later turn of
/// the loop, never inside the caller. Work posted after the loop has stopped
/// for good never runs.
void post_to_main(std::function<void()> work);

}  // namespace zenvara_app::shell
