// Controls that belong to no single panel: the about overlay, the keyboard
// shortcuts, the title tap, the browser's back action and the DSN drawer's
// head. The two shell modules are loaded only when first needed.

import {
  followLayout,
  forgetStalePanelEntry,
  hideDetail,
  isDetailVisible,
  renderDetail,
} from './detail_panel';
import { onClockZoneChange, systemZone, useLocalTime } from './clock_zone';
import { findMission, state } from './page_state';
import { thePlot } from './plot_controller';
import { renderFreshness } from './status_view';
import { followBarLayout, handleTimeKey, wireTimeBar } from './time_bar';
import { keepAddress } from './view_address';

function overlay(): HTMLElement | null {
  return document.getElementById('about-overlay');
}

function isAboutOpen(): boolean {
  const el = overlay();
  return el !== null && !el.classList.contains('hidden');
}

// What had focus when the about box opened; it gets it back on closing.
let aboutOpener: HTMLElement | null = null;

/** Can take focus now: still in the document and under nothing inert. */
function focusable(el: HTMLElement | null): el is HTMLElement {
  return el !== null && el.isConnected && el.closest('[inert]') === null;
}

/** The about box is modal: the page behind it is inert until it closes, and focus starts on its button. */
function showAbout(): void {
  const el = overlay();
  if (!el || isAboutOpen()) return;
  const active = document.activeElement;
  aboutOpener = active instanceof HTMLElement && active !== document.body ? active : null;
  el.classList.remove('hidden');
  const app = document.getElementById('app');
  if (app) app.inert = true;
  // Named only when About shows it: asking the engine for the system's zone
  // loads its locale tables, megabytes the page otherwise never needs.
  const zone = document.getElementById('local-zone');
  if (zone) zone.textContent = systemZone();
  document.getElementById('about-close')?.focus();
}

function hideAbout(): void {
  const el = overlay();
  if (!el || !isAboutOpen()) return;
  el.classList.add('hidden');
  const app = document.getElementById('app');
  if (app) app.inert = false;
  // Back where it was; that control may have been rendered anew meanwhile.
  const fallbacks = [
    aboutOpener,
    isDetailVisible() ? document.getElementById('detail-back-btn') : null,
    document.getElementById('app-title'),
  ];
  fallbacks.find(focusable)?.focus();
  aboutOpener = null;
}

function toggleAbout(): void {
  if (isAboutOpen()) hideAbout();
  else showAbout();
}

function onKeyDown(e: KeyboardEvent): void {
  // Only the lower-case key value: Ctrl+Shift+W must not close the window.
  if (e.ctrlKey && e.key === 'w') {
    e.preventDefault();
    import('./shell/window')
      .then((shell) => shell.closeCurrentWindow())
      .catch(() => undefined);
    return;
  }
  if (e.key === 'F1') {
    e.preventDefault();
    toggleAbout();
    return;
  }
  if (e.key === 'Escape') {
    // One press closes one thing, the topmost: the about box lies over the detail panel.
    if (isAboutOpen()) hideAbout();
    else if (isDetailVisible()) hideDetail();
    return;
  }
  // Behind the about box nothing else answers the keyboard.
  if (isAboutOpen()) return;
  handleTimeKey(e);
}

/** Bound as soon as the script runs, before the document has loaded. */
export function bindKeyboardAndHistory(): void {
  document.addEventListener('keydown', onKeyDown);
  forgetStalePanelEntry();
  keepAddress();
  window.addEventListener('resize', followLayout);
}

/** About's choice of zone for clock times: everything that shows one is drawn again. */
function wireClockZone(): void {
  const box = document.getElementById('local-time');
  if (box instanceof HTMLInputElement) {
    // A reloaded page starts in UTC whatever the engine restored into the box.
    box.checked = false;
    box.addEventListener('change', () => useLocalTime(box.checked));
  }
  onClockZoneChange(() => {
    followBarLayout();
    const mission = findMission(state.selectedMissionId);
    if (mission) renderDetail(mission, state.trajectoryCache.get(mission.id) ?? []);
    renderFreshness();
    thePlot()?.draw();
  });
}

/** Clicks of the overlay, the title and the DSN head; then the version text. */
export function wireControls(): void {
  document.getElementById('about-close')?.addEventListener('click', hideAbout);
  document.getElementById('app-title')?.addEventListener('click', toggleAbout);
  const dsnToggle = document.getElementById('dsn-toggle');
  dsnToggle?.addEventListener('click', () => {
    const drawer = document.getElementById('dsn-drawer');
    if (!drawer) return;
    const collapsed = drawer.classList.toggle('collapsed');
    // A closed drawer is out of the reading order as well as out of sight.
    drawer.inert = collapsed;
    dsnToggle.setAttribute('aria-expanded', String(!collapsed));
  });
  wireTimeBar();
  wireClockZone();

  const version = document.getElementById('about-version');
  if (version) {
    import('./shell/app')
      .then((shell) => shell.getVersion())
      .then((v) => {
        version.textContent = `v${v}`;
      })
      .catch(() => {
        version.textContent = 'dev';
      });
  }
}
