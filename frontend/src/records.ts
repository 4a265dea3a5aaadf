// The records the page receives from the host or a fallback server, in their
// JSON form. Date-times are RFC 3339 texts; the page parses them where it
// compares them with the clock.

export type MissionType =
  | 'crewed_lunar'
  | 'interstellar'
  | 'planetary_orbit'
  | 'lagrange'
  | 'flyby'
  | 'heliocentric'
  | 'kuiper_belt';

export type MissionStatus =
  | 'pre_launch'
  | 'active'
  | 'cruise'
  | 'orbit'
  | 'extended'
  | 'completed'
  | 'lost';

export type ReferenceFrame = 'sun_centered' | 'earth_centered' | 'planet_centered';

export type MilestoneStatus = 'completed' | 'upcoming' | 'in_progress';

export interface CrewMember {
  name: string;
  role: string;
  agency: string;
  nationality: string;
  bio: string;
  image_url?: string | null;
}

export interface Milestone {
  name: string;
  description: string;
  met_seconds?: number | null;
  date?: string | null;
  // Typed as text: the page must survive a value outside the known set.
  status: MilestoneStatus | string;
  notify: boolean;
  horizons_approach_naif?: number;
}

export interface Mission {
  id: string;
  name: string;
  agency: string;
  spacecraft: string;
  naif_id: number;
  dsn_target_name: string;
  status: MissionStatus | string;
  mission_type: MissionType | string;
  launch_date: string;
  launch_vehicle: string;
  launch_site: string;
  destination: string;
  end_date?: string | null;
  description: string;
  image_url?: string | null;
  info_url?: string | null;
  reference_frame: ReferenceFrame | string;
  crew: CrewMember[];
  milestones: Milestone[];
}

/** One state-vector sample; positions in km, velocities in km/s. */
export interface TrajectoryPoint {
  mission_id: string;
  timestamp: string;
  x: number;
  y: number;
  z: number;
  vx: number;
  vy: number;
  vz: number;
  distance_earth_km: number;
  distance_target_km: number | null;
  speed_km_s: number;
  acceleration_km_s2: number | null;
}

/** One dish working one target, or one idle dish. */
export interface DsnContact {
  timestamp: string;
  station: string;
  station_name: string;
  dish: string;
  target: string | null;
  band: string | null;
  uplink_rate_bps: number | null;
  downlink_rate_bps: number | null;
  signal_power_dbm: number | null;
  range_km: number | null;
  rtlt_seconds: number | null;
  azimuth: number | null;
  elevation: number | null;
}

export interface DsnStation {
  id: string;
  name: string;
  dishes: DsnContact[];
}

/** One snapshot of the Deep Space Network. */
export interface DsnStatus {
  timestamp: string;
  stations: DsnStation[];
}

/** What the host knows of one of its sources (Horizons, the DSN feed, the catalogue). */
export interface SourceStatus {
  /** False only for a source the host was given no address for. */
  configured: boolean;
  /** When the source last answered usefully (Horizons: a refresh that stored a series). */
  last_success: string | null;
  /** When it last failed (Horizons: a refresh in which any series failed). */
  last_error: string | null;
  /** The last failure as display text: outside text, escaped wherever it goes into markup. */
  error: string | null;
  /** When the host tries the source next, when it knows. */
  next_attempt: string | null;
  /** The host's normal period for the source. */
  period_seconds: number;
}

/** The host's report on its sources, written at `as_of` by the host's clock. */
export interface ServiceStatus {
  as_of: string;
  horizons: SourceStatus;
  dsn: SourceStatus;
  catalogue: SourceStatus;
}
