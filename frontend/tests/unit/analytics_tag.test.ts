import { describe, expect, test } from 'vitest';
import { analyticsSettingsFrom, analyticsTagHtml, analyticsTagPlugin } from '../../tools/analytics_tag';

const full = {
  ORBELIN_ANALYTICS_URL: 'https://stats.example.org/',
  ORBELIN_ANALYTICS_SITE_ID: '4f1c"2',
  ORBELIN_ANALYTICS_INTEGRITY: 'sha384-oqVuAfXRKap7fdgcCY5uykM6+R9GqQ8K/uxy9rx7HNQlGYl1kPzQho1wx4JwY8wC',
};

function transform(env: Record<string, string>, html: string): string {
  const hook = analyticsTagPlugin(env).transformIndexHtml as { handler: (html: string) => string };
  return hook.handler(html);
}

const page = '<head>\n    <title>Orbelin</title>\n    <!-- orbelin:analytics -->\n    <script type="module" src="/src/main.ts"></script>\n</head>';

describe('usage-analytics tag', () => {
  test('is left out of a build without settings', () => {
    expect(analyticsSettingsFrom({})).toBeNull();
    expect(transform({}, page)).toBe('<head>\n    <title>Orbelin</title>\n    <script type="module" src="/src/main.ts"></script>\n</head>');
  });

  test('carries integrity, crossorigin and the nonce placeholder, before the page module', () => {
    const settings = analyticsSettingsFrom(full)!;
    expect(analyticsTagHtml(settings)).toBe(
      '<script defer src="https://stats.example.org/script.js" data-website-id="4f1c&quot;2" ' +
        `integrity="${full.ORBELIN_ANALYTICS_INTEGRITY}" crossorigin="anonymous" nonce="__ORBELIN_NONCE__"></script>`,
    );
    const html = transform(full, page);
    expect(html.indexOf('script.js')).toBeLessThan(html.indexOf('/src/main.ts'));
    expect(html).not.toContain('orbelin:analytics');
  });

  test.each([
    ['only some settings', { ORBELIN_ANALYTICS_URL: full.ORBELIN_ANALYTICS_URL }, /together/],
    ['no integrity hash', { ...full, ORBELIN_ANALYTICS_INTEGRITY: '' }, /together/],
    ['a malformed hash', { ...full, ORBELIN_ANALYTICS_INTEGRITY: 'md5-abc' }, /sha256-, sha384- or sha512-/],
    ['a relative endpoint', { ...full, ORBELIN_ANALYTICS_URL: 'stats/' }, /absolute/],
    ['a script endpoint', { ...full, ORBELIN_ANALYTICS_URL: 'javascript:alert(1)' }, /http\(s\)/],
  ])('refuses %s', (_name, env, message) => {
    expect(() => analyticsSettingsFrom(env)).toThrow(message);
  });
});
