// The page side of the draw-cost benchmark: one plot on a full-window
// canvas, timed over repeated whole draws of a chosen trajectory.

import type { Mission, TrajectoryPoint } from '../src/records';
import { PlotController } from '../src/plot_controller';
import { lunarFlyby, solarArc } from '../tests/support/trajectories';

const HOUR_MS = 3600_000;

function mission(missionType: string, frame: string): Mission {
  return {
    id: 'bench',
    name: 'Benchmark Mission',
    agency: 'NASA',
    spacecraft: 'Bench',
    naif_id: -1,
    dsn_target_name: 'BNCH',
    status: 'active',
    mission_type: missionType,
    launch_date: new Date(Date.now() - 1.5 * 24 * HOUR_MS).toISOString(),
    launch_vehicle: '',
    launch_site: '',
    destination: '',
    end_date: null,
    description: '',
    image_url: null,
    info_url: null,
    reference_frame: frame,
    crew: [],
    milestones: [],
  };
}

interface Case {
  mission: Mission;
  points: TrajectoryPoint[];
  moon: TrajectoryPoint[];
}

function makeCase(name: string): Case {
  const now = Date.now();
  switch (name) {
    case 'lunar-241': {
      const { craft, moon } = lunarFlyby('bench', now - 36 * HOUR_MS);
      return { mission: mission('crewed_lunar', 'earth_centered'), points: craft, moon };
    }
    case 'lunar-20000': {
      // One sample every 40 s over the same ten days.
      const flight = lunarFlyby('bench', now - 36 * HOUR_MS, 20000);
      const scale = 241 / 20000;
      const points = flight.craft.map((p, i) => ({ ...p, timestamp: new Date(now - 36 * HOUR_MS + i * scale * HOUR_MS).toISOString() }));
      return { mission: mission('crewed_lunar', 'earth_centered'), points, moon: [] };
    }
    case 'solar-20000':
      return {
        mission: mission('heliocentric', 'sun_centered'),
        points: solarArc('bench', now - 10000 * HOUR_MS, { aAu: 1.4, e: 0.3, periodDays: 600, phase: 0, count: 20000, stepMs: HOUR_MS }),
        moon: [],
      };
    default:
      throw new Error(`unknown case ${name}`);
  }
}

export interface Timing {
  case: string;
  samples: number;
  width: number;
  height: number;
  drawMedianMs: number;
  drawP95Ms: number;
  rasterMinMs: number;
  rasterMedianMs: number;
  rasterP95Ms: number;
}

function quantile(sorted: number[], q: number): number {
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

function run(name: string, iterations: number): Timing {
  const canvas = document.getElementById('trajectory-canvas') as HTMLCanvasElement;
  const plot = new PlotController(canvas);
  const c = makeCase(name);
  plot.setData(c.mission, c.points, c.moon);
  // Time draws by hand, not on the plot's redraw watch.
  plot.stopAnimation();
  const ctx = canvas.getContext('2d')!;

  const draw: number[] = [];
  const raster: number[] = [];
  for (let i = 0; i < 20; i++) plot.draw();
  ctx.getImageData(0, 0, 1, 1);
  for (let i = 0; i < iterations; i++) {
    const t0 = performance.now();
    plot.draw();
    const t1 = performance.now();
    // Reading a pixel makes the canvas finish rasterising what draw() queued.
    ctx.getImageData(0, 0, 1, 1);
    const t2 = performance.now();
    draw.push(t1 - t0);
    raster.push(t2 - t0);
  }
  draw.sort((a, b) => a - b);
  raster.sort((a, b) => a - b);
  return {
    case: name,
    samples: c.points.length,
    width: canvas.width,
    height: canvas.height,
    drawMedianMs: quantile(draw, 0.5),
    drawP95Ms: quantile(draw, 0.95),
    rasterMinMs: raster[0]!,
    rasterMedianMs: quantile(raster, 0.5),
    rasterP95Ms: quantile(raster, 0.95),
  };
}

declare global {
  interface Window {
    runDrawBench: typeof run;
  }
}
window.runDrawBench = run;
