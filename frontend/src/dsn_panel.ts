// The DSN drawer: the stations of the latest snapshot with every dish and
// what it is working. A pure view of the snapshot; the drawer's open or
// closed class is the only state, and rendering never touches it.

import { formatTimeOfDayIn } from './clock_zone';
import { escapeHtml, formatDataRate, formatDistance, formatDuration } from './format';
import type { DsnContact, DsnStatus } from './records';
import { parseInstantMs } from './time';

/** The snapshot's time as "hh:mm:ss UTC" (or in the zone chosen in About); empty for a time that does not parse. */
export function dsnTimeText(timestamp: string): string {
  return formatTimeOfDayIn(parseInstantMs(timestamp));
}

function isActive(dish: DsnContact): boolean {
  return dish.target !== null && dish.target !== undefined;
}

/** The details row's parts of an active dish with a positive range, or null when it has none. */
export function dishDetailParts(dish: DsnContact): string[] | null {
  if (!isActive(dish) || !(typeof dish.range_km === 'number' && dish.range_km > 0)) return null;
  const parts: string[] = [];
  if (typeof dish.band === 'string' && dish.band !== '') parts.push(escapeHtml(dish.band));
  if (typeof dish.downlink_rate_bps === 'number' && dish.downlink_rate_bps !== 0) {
    parts.push(formatDataRate(dish.downlink_rate_bps));
  }
  // The shortest text that reads back as the same number, as received. Only a
  // number: in fallback mode the snapshot comes from a server we do not vouch for.
  if (typeof dish.signal_power_dbm === 'number') {
    parts.push(`${String(dish.signal_power_dbm)} dBm`);
  }
  parts.push(formatDistance(dish.range_km));
  if (typeof dish.rtlt_seconds === 'number' && dish.rtlt_seconds !== 0) {
    parts.push(`${formatDuration(dish.rtlt_seconds)} RTLT`);
  }
  return parts;
}

export function dsnStationsHtml(status: DsnStatus): string {
  return (status.stations ?? [])
    .map((station) => {
      const dishes = station.dishes ?? [];
      const activeCount = dishes.filter(isActive).length;
      let html =
        `<div class="dsn-station"><div class="dsn-station-header">` +
        `<span class="dsn-station-name">${escapeHtml(station.name)}</span>` +
        (activeCount > 0 ? `<span class="dsn-active-count">${activeCount} active</span>` : '') +
        `</div>`;
      for (const dish of dishes) {
        const active = isActive(dish);
        html +=
          `<div class="dsn-dish ${active ? 'active' : 'idle'}"><div class="dsn-dish-main">` +
          `<span class="dsn-dish-name">${escapeHtml(dish.dish)}</span>` +
          `<span class="dsn-dish-indicator">${active ? '▲' : '─'}</span>` +
          `<span class="dsn-dish-target">${active ? escapeHtml(dish.target) : ''}</span></div>`;
        const details = dishDetailParts(dish);
        if (details) html += `<div class="dsn-dish-details">${details.join(' · ')}</div>`;
        html += `</div>`;
      }
      return html + `</div>`;
    })
    .join('');
}

/** Fills the drawer with a snapshot; the head's stamp is written with the feed's status (status_view.ts). */
export function renderDsnPanel(status: DsnStatus): void {
  const stations = document.getElementById('dsn-stations');
  if (!stations) return;
  document.getElementById('dsn-title')?.classList.remove('dsn-no-data');
  stations.innerHTML = dsnStationsHtml(status);
}
