// Window control of the host shell; loaded on first use.
import { hostBridge } from '../host';

/** Asks the host to close the current window; fails outside the host or when refused. */
export async function closeCurrentWindow(): Promise<void> {
  const host = hostBridge();
  if (!host) throw new Error('No host window to close');
  await host.window.close();
}
