import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  LICENCES_FILE,
  bundledPackages,
  licencesText,
  packageFolderOf,
  thirdPartyLicencesPlugin,
} from '../../tools/third_party_licences';

// A project folder with a page that imports one of three installed packages.
let root = '';

function write(path: string, text: string): void {
  mkdirSync(join(root, path, '..'), { recursive: true });
  writeFileSync(join(root, path), text);
}

beforeAll(() => {
  root = mkdtempSync(join(tmpdir(), 'orbelin-licences-'));
  write('node_modules/orbits/package.json', JSON.stringify({ name: 'orbits', version: '2.1.0', license: 'MIT',
    repository: { type: 'git', url: 'git+https://example.org/orbits.git' }, main: 'dist/index.js' }));
  write('node_modules/orbits/LICENSE', 'MIT License\n\nCopyright (c) 2020 Orbit Authors\n');
  write('node_modules/orbits/dist/package.json', '{"type":"module"}');
  write('node_modules/orbits/dist/index.js', "export const period = (a) => 2 * Math.PI * Math.sqrt(a ** 3);\n");
  write('node_modules/@scope/stars/package.json', JSON.stringify({ name: '@scope/stars', version: '0.3.0',
    licenses: [{ type: 'Apache-2.0' }], main: 'index.js' }));
  write('node_modules/@scope/stars/index.js', "export const sirius = 'α CMa';\n");
  write('node_modules/@scope/stars/NOTICE.md', 'Stars notice\n');
  write('node_modules/unused/package.json', JSON.stringify({ name: 'unused', version: '1.0.0', license: 'GPL-2.0' }));
  write('node_modules/unused/index.js', 'export const nothing = 0;\n');
  write('index.html', '<!doctype html><script type="module" src="./main.js"></script>\n');
  write('main.js', "import { period } from 'orbits';\nimport { sirius } from '@scope/stars';\n" +
    'document.title = `${period(1)} ${sirius}`;\n');
});

afterAll(() => rmSync(root, { recursive: true, force: true }));

describe('licences of the bundled packages', () => {
  test.each([
    ['a module of a package', 'node_modules/orbits/dist/index.js', 'node_modules/orbits'],
    ['a module of a scoped package', 'node_modules/@scope/stars/index.js', 'node_modules/@scope/stars'],
    ['a page module', 'main.js', null],
  ])('the package of %s', (_name, path, folder) => {
    expect(packageFolderOf(join(root, path))).toBe(folder === null ? null : join(root, folder));
  });

  test('a virtual module belongs to no package', () => {
    expect(packageFolderOf('\0vite/modulepreload-polyfill.js')).toBeNull();
  });

  test('each package once, by name, with its licence files', () => {
    const packages = bundledPackages([
      join(root, 'node_modules/orbits/dist/index.js'),
      join(root, 'node_modules/@scope/stars/index.js'),
      join(root, 'node_modules/orbits/dist/index.js?commonjs-proxy'),
      join(root, 'main.js'),
    ]);
    expect(packages).toEqual([
      { name: '@scope/stars', version: '0.3.0', license: 'Apache-2.0', repository: null,
        texts: [{ file: 'NOTICE.md', text: 'Stars notice' }] },
      { name: 'orbits', version: '2.1.0', license: 'MIT', repository: 'git+https://example.org/orbits.git',
        texts: [{ file: 'LICENSE', text: 'MIT License\n\nCopyright (c) 2020 Orbit Authors' }] },
    ]);
  });

  test('a bundle without packages says so', () => {
    expect(licencesText([])).toBe("Third-party software in Orbelin's page\n\nThe page bundles code of no third-party package.\n");
  });

  test('a build writes the list of what the bundle holds, and nothing it does not', async () => {
    await build({
      root,
      configFile: false,
      logLevel: 'silent',
      plugins: [thirdPartyLicencesPlugin()],
      build: { outDir: join(root, 'dist'), emptyOutDir: true },
    });
    const text = readFileSync(join(root, 'dist', LICENCES_FILE), 'utf8');
    expect(text).toContain('  @scope/stars 0.3.0 (Apache-2.0)\n  orbits 2.1.0 (MIT)\n');
    expect(text).toContain('Copyright (c) 2020 Orbit Authors');
    expect(text).not.toContain('unused');
  });
});
