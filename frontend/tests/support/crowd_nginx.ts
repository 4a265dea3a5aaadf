// nginx with the shipped site configuration (packaging/nginx/orbelin.conf)
// in front of a running origin, unprivileged, from a prefix of its own with
// the test's loopback ports put in.

import { existsSync, mkdtempSync, chmodSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { FRONTEND_DIR } from './fixtures';
import { run, type RunningProcess } from './serve_process';

const SITE_CONF = path.resolve(FRONTEND_DIR, '../packaging/nginx/orbelin.conf');
const NGINX = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((p) => existsSync(p));
const NCHAN = ['/usr/lib/nginx/modules/ngx_nchan_module.so', '/usr/share/nginx/modules/ngx_nchan_module.so'].find((p) =>
  existsSync(p),
);

/** Whether nginx and its pub/sub module are installed. */
export const crowdAvailable = NGINX !== undefined && NCHAN !== undefined;

/** A loopback port free right now. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const port = (server.address() as net.AddressInfo).port;
      server.close(() => resolve(port));
    });
  });
}

export interface CrowdNginx extends RunningProcess {
  /** "http://127.0.0.1:PORT", the public side. */
  origin: string;
  /** Stops nginx and removes its prefix. */
  close(): Promise<void>;
}

/** Starts nginx on `publicPort`, the publisher on `publishPort`, in front of the origin on `originPort`. */
export async function startCrowdNginx(publicPort: number, publishPort: number, originPort: number): Promise<CrowdNginx> {
  if (!crowdAvailable) throw new Error('nginx or libnginx-mod-nchan is not installed');
  const dir = mkdtempSync(path.join(os.tmpdir(), 'orbelin-crowd-'));
  chmodSync(dir, 0o755); // nginx started as root runs its workers as nobody
  const site = readFileSync(SITE_CONF, 'utf8')
    .replaceAll('127.0.0.1:8080', `127.0.0.1:${originPort}`)
    .replaceAll('listen 8088;', `listen 127.0.0.1:${publicPort};`)
    .replaceAll('127.0.0.1:8089', `127.0.0.1:${publishPort}`)
    .replaceAll('/var/cache/nginx/orbelin', path.join(dir, 'cache'));
  writeFileSync(path.join(dir, 'orbelin.conf'), site);
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((t) => `  ${t}_temp_path ${dir}/${t};`).join('\n');
  writeFileSync(
    path.join(dir, 'nginx.conf'),
    `load_module ${NCHAN};\ndaemon off;\nworker_processes 1;\npid ${dir}/nginx.pid;\nerror_log stderr warn;\n` +
      `events { worker_connections 1024; }\nhttp {\n  access_log off;\n${temp}\n  include ${dir}/orbelin.conf;\n}\n`,
  );
  const nginx = run(NGINX!, ['-p', dir, '-c', path.join(dir, 'nginx.conf'), '-e', 'stderr'], process.env);
  const origin = `http://127.0.0.1:${publicPort}`;
  for (let i = 0; ; i++) {
    try {
      await fetch(`${origin}/ws/none`);
      break;
    } catch (error) {
      if (i >= 100 || nginx.child.exitCode !== null) throw new Error(`nginx did not start: ${nginx.output()}`, { cause: error });
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return {
    ...nginx,
    origin,
    async close() {
      await nginx.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
