// Debian's Chromium driven by playwright-core; no browser is downloaded.

import { existsSync } from 'node:fs';
import { chromium, type Browser } from 'playwright-core';

// Debian's headless shell, built from the same Chromium, opens a page in
// about half the time the whole browser takes in headless mode (a test
// opens one or more); the whole browser serves when the shell is missing.
const INSTALLED = ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'];

export const CHROMIUM_PATH = process.env['ORBELIN_CHROMIUM'] ?? INSTALLED.find((p) => existsSync(p)) ?? '/usr/bin/chromium';

const FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Launches Chromium with a fresh temporary profile. */
export async function launchChromium(): Promise<Browser> {
  if (!existsSync(CHROMIUM_PATH)) {
    throw new Error(`Chromium not found at ${CHROMIUM_PATH} (install Debian's chromium-headless-shell or chromium package)`);
  }
  return chromium.launch({ executablePath: CHROMIUM_PATH, headless: true, args: FLAGS });
}
