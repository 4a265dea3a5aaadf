// Controls that belong to no single panel: the about overlay, the keyboard
// shortcuts, the title tap, the browser's back action and the DSN drawer's
// head. The two shell modules are loaded only when first needed.

import { hideDetail, isDetailVisible } from './detail_panel';
import { handleTimeKey, wireTimeBar } from './time_bar';

function overlay(): HTMLElement | null {
  return document.getElementById('about-overlay');
}

function toggleOverlay(): void {
  overlay()?.classList.toggle('hidden');
}

function hideOverlay(): void {
  overlay()?.classList.add('hidden');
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
    toggleOverlay();
    return;
  }
  if (e.key === 'Escape') {
    // One press closes one thing, the detail panel first.
    if (isDetailVisible()) hideDetail();
    else hideOverlay();
    return;
  }
  handleTimeKey(e);
}

/** Bound as soon as the script runs, before the document has loaded. */
export function bindKeyboardAndHistory(): void {
  document.addEventListener('keydown', onKeyDown);
  window.addEventListener('popstate', () => {
    if (isDetailVisible()) hideDetail();
  });
}

/** Clicks of the overlay, the title and the DSN head; then the version text. */
export function wireControls(): void {
  document.getElementById('about-close')?.addEventListener('click', hideOverlay);
  document.getElementById('app-title')?.addEventListener('click', toggleOverlay);
  document.getElementById('dsn-toggle')?.addEventListener('click', () => {
    document.getElementById('dsn-drawer')?.classList.toggle('collapsed');
  });
  wireTimeBar();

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
