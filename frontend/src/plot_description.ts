// The trajectory plot in words, for those who cannot see the canvas: what it
// centres on, where the spacecraft is and how fast it goes at the drawn
// instant, how far it is from the Sun and the Earth, and which other bodies
// are drawn, each with its distance from the centre. Written when the
// selection, its samples or the scrubbed instant change, never by the clock
// alone.

import { formatAu, formatDistance, formatDistancePrecise, formatSpeed, formatUtcInstant, withAu } from './format';
import { coverage, dataEdgeText } from './freshness';
import { centreName, sampleDistanceKm } from './mission_model';
import type { Mission, TrajectoryPoint } from './records';
import { distanceToEarthKm } from './light_time';
import {
  destinationPlanet,
  destinationReachKm,
  ephemerisReady,
  moonGeocentricKm,
  planetHeliocentricKm,
  planetsInView,
  sunGeocentricKm,
} from './planets';
import { parseInstantMs } from './time';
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

/** The body at the plot's centre, as the plot chooses its view. */
export function plotCentre(mission: Mission): 'Earth' | 'Sun' {
  return mission.mission_type === 'crewed_lunar' || mission.mission_type === 'lagrange' ? 'Earth' : 'Sun';
}

export function plotDescription(scene: PlotScene): string {
  const { mission, points } = scene;
  if (!mission) return 'No mission selected.';
  if (points.length === 0) return `${mission.name}: ${scene.emptyText}`;
  const times = sampleTimes(points);
  const sample = points[presentIndex(times, scene.atMs)]!;
  const centreKm = sampleDistanceKm(sample);
  const figures = `${withAu(formatDistancePrecise(centreKm), centreKm)} from the ${centreName(mission)} at ${formatSpeed(Number(sample.speed_km_s))}`;
  // Live outside the samples' span the marker rests on the nearest sample, and the text says so.
  const cov = scene.scrubbed ? null : coverage(times, scene.atMs);
  const edge = cov ? dataEdgeText(cov) : null;
  const sentences = [
    `Trajectory of ${mission.name} around the ${plotCentre(mission)}, ${scene.scrubbed ? `at ${formatUtcInstant(scene.atMs)}` : 'now'}.`,
    edge === null
      ? `The spacecraft is ${figures}.`
      : `The ${edge}; at its ${cov?.kind === 'begins' ? 'first' : 'last'} sample the spacecraft is ${figures}.`,
  ];
  sentences.push(...otherDistances(mission, points, sample, scene.atMs));
  return sentences.join(' ');
}

/** A distance in the centre's own terms: AU about the Sun, km about the Earth. */
function fromCentre(km: number, sunCentred: boolean): string {
  return sunCentred ? formatAu(km) : `${formatDistance(km)}`;
}

/**
 * The spacecraft's distance from the body it is not centred on (its sample's
 * instant), and the bodies drawn besides the centre with their distances
 * from it at the drawn instant.
 */
function otherDistances(mission: Mission, points: readonly TrajectoryPoint[], sample: TrajectoryPoint, atMs: number): string[] {
  // Nothing is said of the other bodies until their positions are known.
  if (!ephemerisReady()) return [];
  const sampleMs = parseInstantMs(sample.timestamp);
  const { x, y, z } = sample;
  if (plotCentre(mission) === 'Sun') {
    const fromEarth = distanceToEarthKm('sun', x, y, z, sampleMs);
    const craft = `It is ${withAu(formatDistancePrecise(fromEarth), fromEarth)} from the Earth.`;
    // The planets drawn at the whole view: the extent of the samples on the plot's plane.
    const extentKm = points.reduce((r, p) => Math.max(r, Math.hypot(p.x, p.y)), destinationReachKm(mission));
    const destination = destinationPlanet(mission);
    const bodies = planetsInView(extentKm, destination).map((p) => {
      const km = Math.hypot(...planetHeliocentricKm(p.name, atMs));
      return `${p.name}${p.name === destination ? ' (the destination)' : ''} ${fromCentre(km, true)}`;
    });
    return [craft, `Also drawn, with their distances from the Sun: ${bodies.join(', ')}.`];
  }
  const [sx, sy, sz] = sunGeocentricKm(Number.isFinite(sampleMs) ? sampleMs : atMs);
  const craft = `It is ${formatAu(Math.hypot(x - sx, y - sy, z - sz))} from the Sun.`;
  const moonKm = Math.hypot(...moonGeocentricKm(atMs));
  const also =
    mission.mission_type === 'crewed_lunar'
      ? `The Moon, ${fromCentre(moonKm, false)} from the Earth, and its orbit are also shown.`
      : `The Moon, ${fromCentre(moonKm, false)} from the Earth, and an arrow toward the Sun are also shown.`;
  return [craft, also];
}
