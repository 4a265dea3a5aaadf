// The trajectory plot in words, for those who cannot see the canvas: what it
// centres on, where the spacecraft is and how fast it goes at the drawn
// instant, and which other bodies are drawn. Written when the selection, its
// samples or the scrubbed instant change, never by the clock alone.

import { formatDistancePrecise, formatSpeed, formatUtcInstant } from './format';
import { coverage, dataEdgeText } from './freshness';
import { centreName, sampleDistanceKm } from './mission_model';
import type { Mission, TrajectoryPoint } from './records';
import { presentIndex, sampleTimes } from './scene';

export interface PlotScene {
  mission: Mission | null;
  points: readonly TrajectoryPoint[];
  /** The drawn instant. */
  atMs: number;
  /** The user chose the instant; otherwise it is the running present. */
  scrubbed: boolean;
  /** What the canvas says while a mission has no samples. */
  emptyText: string;
}

/** The body at the plot's centre, as the renderer chooses its view. */
export function plotCentre(mission: Mission): 'Earth' | 'Sun' {
  return mission.mission_type === 'crewed_lunar' || mission.mission_type === 'lagrange' ? 'Earth' : 'Sun';
}

export function plotDescription(scene: PlotScene): string {
  const { mission, points } = scene;
  if (!mission) return 'No mission selected.';
  if (points.length === 0) return `${mission.name}: ${scene.emptyText}`;
  const times = sampleTimes(points);
  const sample = points[presentIndex(times, scene.atMs)]!;
  const figures = `${formatDistancePrecise(sampleDistanceKm(sample))} from the ${centreName(mission)} at ${formatSpeed(Number(sample.speed_km_s))}`;
  // Live outside the samples' span the marker rests on the nearest sample, and the text says so.
  const cov = scene.scrubbed ? null : coverage(times, scene.atMs);
  const edge = cov ? dataEdgeText(cov) : null;
  const sentences = [
    `Trajectory of ${mission.name} around the ${plotCentre(mission)}, ${scene.scrubbed ? `at ${formatUtcInstant(scene.atMs)}` : 'now'}.`,
    edge === null
      ? `The spacecraft is ${figures}.`
      : `The ${edge}; at its ${cov?.kind === 'begins' ? 'first' : 'last'} sample the spacecraft is ${figures}.`,
  ];
  if (mission.mission_type === 'crewed_lunar') sentences.push('The Moon and its orbit are also shown.');
  return sentences.join(' ');
}
