// The page's entry.

import './styles.css';
import { bindKeyboardAndHistory, wireControls } from './controls';
import { startPage } from './start_page';

bindKeyboardAndHistory();

function begin(): void {
  // startPage runs until its first wait (the catalogue request); the
  // controls are wired in that gap.
  void startPage();
  wireControls();
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', begin, { once: true });
} else {
  begin();
}
