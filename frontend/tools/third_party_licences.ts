// The licences of the npm packages whose code ends up in the page bundle,
// written next to it at build time as one text file. The Debian package
// installs it with its other documentation, so the list follows whatever the
// bundle holds: a package only imported by tests or tools is not in it.

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, sep } from 'node:path';
import type { Plugin } from 'vite';

/** The file the plugin writes into the page's output folder. */
export const LICENCES_FILE = 'third-party-licences.txt';

export interface BundledPackage {
  name: string;
  version: string;
  license: string;
  repository: string | null;
  /** The package's own licence and notice files, by file name. */
  texts: { file: string; text: string }[];
}

const LICENCE_FILE = /^(licen[cs]e|copying|notice)([.-].*)?$/i;

function repositoryOf(manifest: Record<string, unknown>): string | null {
  const repository = manifest['repository'];
  if (typeof repository === 'string') return repository;
  if (repository && typeof repository === 'object' && typeof (repository as { url?: unknown }).url === 'string') {
    return (repository as { url: string }).url;
  }
  return null;
}

function licenseOf(manifest: Record<string, unknown>): string {
  const license = manifest['license'];
  if (typeof license === 'string') return license;
  if (license && typeof license === 'object' && typeof (license as { type?: unknown }).type === 'string') {
    return (license as { type: string }).type;
  }
  const licenses = manifest['licenses'];
  if (Array.isArray(licenses)) {
    const types = licenses.map((l) => (l && typeof l === 'object' ? (l as { type?: unknown }).type : l));
    if (types.every((t): t is string => typeof t === 'string') && types.length > 0) return types.join(' OR ');
  }
  return 'UNKNOWN';
}

/**
 * The folder of the package that holds a bundled module: the nearest folder
 * above it, inside a node_modules folder, with a package.json naming a
 * package. Null for the page's own modules and for virtual ones.
 */
export function packageFolderOf(moduleId: string): string | null {
  const path = moduleId.replace(/^\0/, '').split('?')[0] ?? '';
  const marker = `${sep}node_modules${sep}`;
  const at = path.lastIndexOf(marker);
  if (at < 0) return null;
  const root = path.slice(0, at + marker.length);
  let folder = dirname(path);
  while (folder.length >= root.length && folder.startsWith(root)) {
    const manifest = join(folder, 'package.json');
    if (existsSync(manifest)) {
      try {
        const parsed = JSON.parse(readFileSync(manifest, 'utf8')) as { name?: unknown };
        if (typeof parsed.name === 'string' && parsed.name !== '') return folder;
      } catch {
        // A nested package.json that is not a manifest (e.g. {"type":"module"}
        // in a dist folder that fails to parse): keep climbing.
      }
    }
    const parent = dirname(folder);
    if (parent === folder) break;
    folder = parent;
  }
  return null;
}

/** The packages behind a bundle's module ids, by name, each once. */
export function bundledPackages(moduleIds: Iterable<string>): BundledPackage[] {
  const folders = new Set<string>();
  for (const id of moduleIds) {
    const folder = packageFolderOf(id);
    if (folder) folders.add(folder);
  }
  const packages = new Map<string, BundledPackage>();
  for (const folder of folders) {
    const manifest = JSON.parse(readFileSync(join(folder, 'package.json'), 'utf8')) as Record<string, unknown>;
    const name = String(manifest['name']);
    const version = typeof manifest['version'] === 'string' ? manifest['version'] : '';
    const key = `${name}@${version}`;
    if (packages.has(key)) continue;
    const texts = readdirSync(folder)
      .filter((file) => LICENCE_FILE.test(file))
      .sort()
      .map((file) => ({ file, text: readFileSync(join(folder, file), 'utf8').trimEnd() }));
    packages.set(key, { name, version, license: licenseOf(manifest), repository: repositoryOf(manifest), texts });
  }
  return [...packages.values()].sort((a, b) => a.name.localeCompare(b.name) || a.version.localeCompare(b.version));
}

/** The text of the licence list. */
export function licencesText(packages: readonly BundledPackage[]): string {
  const lines = ["Third-party software in Orbelin's page", '', 'The page bundles code of these npm packages:', ''];
  if (packages.length === 0) {
    lines.splice(2, 2, 'The page bundles code of no third-party package.');
    return `${lines.join('\n')}\n`;
  }
  for (const p of packages) lines.push(`  ${p.name} ${p.version} (${p.license})`);
  for (const p of packages) {
    lines.push('', '='.repeat(79), `${p.name} ${p.version}`, `License: ${p.license}`);
    if (p.repository) lines.push(`Source: ${p.repository}`);
    if (p.texts.length === 0) {
      lines.push('', `The package ships no licence file; its package.json gives the licence as ${p.license}.`);
    }
    for (const { file, text } of p.texts) lines.push('', `--- ${file}`, '', text);
  }
  return `${lines.join('\n')}\n`;
}

/** Writes the licence list of what the bundle holds into the output folder. */
export function thirdPartyLicencesPlugin(): Plugin {
  return {
    name: 'orbelin-third-party-licences',
    apply: 'build',
    generateBundle(_options, bundle) {
      const ids: string[] = [];
      for (const output of Object.values(bundle)) {
        if (output.type === 'chunk') ids.push(...output.moduleIds);
      }
      this.emitFile({ type: 'asset', fileName: LICENCES_FILE, source: licencesText(bundledPackages(ids)) });
    },
  };
}
