#pragma once
// Tasks that turn the data service's broadcasts into page events. Each ends
// silently on its first receive error (lag or close) and logs nothing.

#include <asio/awaitable.hpp>

#include "shell/app_handle.hpp"
#include "zenvara_core/models/dsn_status.hpp"
#include "zenvara_core/runtime/broadcast.hpp"
#include "zenvara_core/service/data_service.hpp"

namespace zenvara_app {

/// Emits "dsn:update" with each snapshot received.
asio::awaitable<void> forward_dsn_updates(shell::AppHandle app,
                                          zenvara_core::runtime::broadcast::Receiver<zenvara_core::models::DsnStatus> receiver);

/// Emits "missions:updated" with a null payload for each signal received.
asio::awaitable<void> forward_missions_updates(
    shell::AppHandle app,
    zenvara_core::runtime::broadcast::Receiver<zenvara_core::service::CatalogueChanged> receiver);

}  // namespace zenvara_app
