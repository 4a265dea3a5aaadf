#pragma once
// Orbelin's build-time configuration of the shell.

#include "shell/app_config.hpp"

namespace zenvara_app {

/// The one window, the embedded page with its security policy and nonce
/// placeholder, the version, the application id and the icons.
shell::AppConfig orbelin_config();

}  // namespace zenvara_app
