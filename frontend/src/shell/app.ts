// Application information from the host shell; loaded on first use.
import { hostBridge } from '../host';

/** The application's version; fails outside the host. */
export async function getVersion(): Promise<string> {
  const host = hostBridge();
  if (!host) throw new Error('No host to ask for a version');
  const version = await host.app.getVersion();
  if (typeof version !== 'string') throw new Error('The host gave no version text');
  return version;
}
