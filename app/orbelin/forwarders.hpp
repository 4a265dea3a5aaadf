#pragma once
// Tasks that turn the data service's broadcasts into page events. Each logs
// nothing. A forwarder that fell behind (the page's emission stalled for
// longer than its channel holds) goes on with the oldest value kept: a page
// that stopped hearing news would show stale data as current for ever. Each
// ends when its channel closes.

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

/// Emits "trajectories:updated" with the keys stored and the instant, for
/// each store of trajectory samples.
asio::awaitable<void> forward_trajectory_updates(
    shell::AppHandle app,
    zenvara_core::runtime::broadcast::Receiver<zenvara_core::service::TrajectoriesStored> receiver);

/// Emits "status:updated" with the whole status at each change.
asio::awaitable<void> forward_status_updates(
    shell::AppHandle app, zenvara_core::runtime::broadcast::Receiver<zenvara_core::service::ServiceStatus> receiver);

}  // namespace zenvara_app
