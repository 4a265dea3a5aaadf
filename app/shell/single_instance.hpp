#pragma once
// One running instance per session: the application id is registered on the
// session bus, and a later start hands its activation to the first.

#include <gio/gio.h>

#include <expected>
#include <string>

namespace zenvara_app::shell {

/// Registers `application` (created without G_APPLICATION_NON_UNIQUE) on the
/// session bus. Without a bus, or when the bus refuses, it goes on as a
/// non-unique instance and logs why. Fails only when even that is refused.
/// Afterwards g_application_get_is_remote says whether another instance runs.
std::expected<void, std::string> register_single_instance(GApplication* application);

}  // namespace zenvara_app::shell
