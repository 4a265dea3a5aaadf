// The usage-analytics script tag of the page's head. It loads third-party
// code into a page that can call the host, so it is emitted only when a
// build is given all three settings, and always with the script's integrity
// hash and the shell's nonce placeholder:
//
//   ORBELIN_ANALYTICS_URL        endpoint; the script is its path /script.js
//   ORBELIN_ANALYTICS_SITE_ID    site identifier (data-website-id)
//   ORBELIN_ANALYTICS_INTEGRITY  subresource-integrity hash, e.g. "sha384-..."
//
// Without them the page has no tag at all.

import type { Plugin } from 'vite';

/** The text the shell replaces with its per-load script nonce. */
export const NONCE_PLACEHOLDER = '__ORBELIN_NONCE__';

/** Where in index.html the tag goes: after the title, before the page's module. */
export const ANALYTICS_MARKER = '<!-- orbelin:analytics -->';

export interface AnalyticsSettings {
  scriptUrl: string;
  siteId: string;
  integrity: string;
}

const INTEGRITY = /^(sha256|sha384|sha512)-[A-Za-z0-9+/]+={0,2}$/;

function attr(value: string): string {
  return value
    .replace(/&/g, '&amp;')
    .replace(/"/g, '&quot;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;');
}

/**
 * Reads the settings: null when none is set; an error when only some are,
 * or when one is malformed, so that a half-configured build fails loudly.
 */
export function analyticsSettingsFrom(env: Record<string, string | undefined>): AnalyticsSettings | null {
  const url = env['ORBELIN_ANALYTICS_URL']?.trim() ?? '';
  const siteId = env['ORBELIN_ANALYTICS_SITE_ID']?.trim() ?? '';
  const integrity = env['ORBELIN_ANALYTICS_INTEGRITY']?.trim() ?? '';
  const given = [url, siteId, integrity].filter((v) => v !== '').length;
  if (given === 0) return null;
  if (given < 3) {
    throw new Error(
      'Analytics needs ORBELIN_ANALYTICS_URL, ORBELIN_ANALYTICS_SITE_ID and ORBELIN_ANALYTICS_INTEGRITY together',
    );
  }
  let endpoint: URL;
  try {
    endpoint = new URL(url);
  } catch {
    throw new Error(`ORBELIN_ANALYTICS_URL is not an absolute address: ${url}`);
  }
  if (endpoint.protocol !== 'https:' && endpoint.protocol !== 'http:') {
    throw new Error(`ORBELIN_ANALYTICS_URL must be an http(s) address: ${url}`);
  }
  if (!INTEGRITY.test(integrity)) {
    throw new Error('ORBELIN_ANALYTICS_INTEGRITY must be a sha256-, sha384- or sha512- hash in base64');
  }
  const base = url.replace(/\/+$/, '');
  return { scriptUrl: `${base}/script.js`, siteId, integrity };
}

export function analyticsTagHtml(settings: AnalyticsSettings): string {
  return (
    `<script defer src="${attr(settings.scriptUrl)}" data-website-id="${attr(settings.siteId)}"` +
    ` integrity="${attr(settings.integrity)}" crossorigin="anonymous" nonce="${NONCE_PLACEHOLDER}"></script>`
  );
}

/** Puts the tag (or nothing) in place of the marker of index.html. */
export function analyticsTagPlugin(env: Record<string, string | undefined>): Plugin {
  const settings = analyticsSettingsFrom(env);
  return {
    name: 'orbelin-analytics-tag',
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        const markerLine = /([ \t]*)<!-- orbelin:analytics -->\r?\n?/;
        const match = markerLine.exec(html);
        if (!match) throw new Error(`index.html lost its marker ${ANALYTICS_MARKER}`);
        const indent = match[1] ?? '';
        return html.replace(markerLine, settings ? `${indent}${analyticsTagHtml(settings)}\n` : '');
      },
    },
  };
}
