// Application information from the host shell; loaded on first use.
import type {} from '../host';

/** The application's version; fails outside the host. */
export async function getVersion(): Promise<string> {
  const host = window.__ORBELIN__;
  if (!host) throw new Error('No host to ask for a version');
  const version = await host.app.getVersion();
  if (typeof version !== 'string') throw new Error('The host gave no version text');
  return version;
}
