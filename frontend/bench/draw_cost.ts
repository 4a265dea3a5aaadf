// Measures what one draw of the trajectory canvas costs in Chromium: a
// crewed lunar flight of 241 samples with its Moon (target under 2 ms) and
// 20,000-sample trajectories (target under 16 ms). Prints figures; it is not
// a test and never fails on a slow machine.

import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { launchChromium } from '../tests/support/chromium';
import { startSiteServer } from '../tests/support/site_server';
import type { Timing } from './draw_page';

const frontendDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const ITERATIONS = 200;
const CASES: Array<{ name: string; targetMs: number }> = [
  { name: 'lunar-241', targetMs: 2 },
  { name: 'solar-20000', targetMs: 16 },
  { name: 'lunar-20000', targetMs: 16 },
];
const SCREENS = [
  { width: 1280, height: 800, deviceScaleFactor: 1 },
  { width: 1280, height: 800, deviceScaleFactor: 2 },
];

async function main(): Promise<void> {
  const outDir = await mkdtemp(path.join(os.tmpdir(), 'orbelin-bench-'));
  await build({
    root: frontendDir,
    configFile: false,
    base: './',
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, target: 'es2022', rollupOptions: { input: path.join(frontendDir, 'bench/draw.html') } },
  });
  const server = await startSiteServer({ siteDir: outDir });
  const browser = await launchChromium();
  const rows: string[] = [];
  try {
    for (const screen of SCREENS) {
      for (const c of CASES) {
        const context = await browser.newContext({
          viewport: { width: screen.width, height: screen.height },
          deviceScaleFactor: screen.deviceScaleFactor,
        });
        const page = await context.newPage();
        await page.goto(`${server.origin}/bench/draw.html`);
        await page.waitForFunction(() => typeof window.runDrawBench === 'function');
        const t: Timing = await page.evaluate(([name, n]) => window.runDrawBench(name, n), [c.name, ITERATIONS] as const);
        await context.close();
        const verdict = t.rasterMedianMs < c.targetMs ? 'within' : 'OVER';
        rows.push(
          [
            t.case.padEnd(12),
            String(t.samples).padStart(6),
            `${t.width}x${t.height}`.padStart(10),
            t.drawMedianMs.toFixed(3).padStart(9),
            t.drawP95Ms.toFixed(3).padStart(9),
            t.rasterMinMs.toFixed(3).padStart(11),
            t.rasterMedianMs.toFixed(3).padStart(11),
            t.rasterP95Ms.toFixed(3).padStart(10),
            `${verdict} ${c.targetMs} ms`.padStart(14),
          ].join(' '),
        );
      }
    }
  } finally {
    await browser.close();
    await server.close();
    await rm(outDir, { recursive: true, force: true });
  }
  console.log(`One draw() of the trajectory canvas in Chromium, ${ITERATIONS} draws per case (milliseconds).`);
  console.log('"draw" is the call alone; "+raster" also waits for the canvas to finish painting it.');
  console.log(`Load average while measuring: ${os.loadavg().map((l) => l.toFixed(1)).join(' ')} on ${os.cpus().length} cores.`);
  console.log(
    ['case'.padEnd(12), 'points'.padStart(6), 'backing'.padStart(10), 'draw p50'.padStart(9), 'draw p95'.padStart(9), '+raster min'.padStart(11), '+raster p50'.padStart(11), '+raster p95'.padStart(10), 'target (p50)'.padStart(14)].join(' '),
  );
  for (const row of rows) console.log(row);
}

main().catch((err: unknown) => {
  console.error(err);
  process.exit(1);
});
