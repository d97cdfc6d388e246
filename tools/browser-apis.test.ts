// The build's check of browser APIs against the oldest browsers the game runs in, on a small
// program whose files use one API each.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
// @ts-expect-error plain ES module without types
import { findNewerApis } from './browser-apis.mjs';

const CANVAS = "const ctx = document.createElement('canvas').getContext('2d')!;\n";
const FILES: Record<string, string> = {
  reset: `${CANVAS}ctx.reset();\n`,
  activation: 'void window.navigator.userActivation;\n',
  visible: 'void document.body.checkVisibility();\n',
  clone: 'export const copy = structuredClone({ a: 1 });\n',
  fine: `${CANVAS}ctx.createConicGradient(0, 1, 1);
ctx.roundRect(0, 0, 4, 4, 2);
Object.hasOwn({}, 'a');
const nav = window.navigator;
if (typeof nav.share === 'function') void nav.share({ text: 'hi' });
`,
};

let theirs: string[] = [];
let older: string[] = [];
const of = (found: string[], name: string) => found.filter((line) => line.includes(`/${name}.ts:`));

beforeAll(() => {
  const dir = mkdtempSync(join(tmpdir(), 'browser-apis-'));
  const files = Object.entries(FILES).map(([name, code]) => {
    const file = join(dir, `${name}.ts`);
    writeFileSync(file, `export {};\n${code}`);
    return file;
  });
  theirs = findNewerApis(files);
  older = findNewerApis(files, { chrome: '90', safari: '15', firefox: '90' });
}, 120_000);

describe('browser APIs newer than the targets fail the build', () => {
  // Judged against Chromium 99, Safari 16.1 and Firefox 112: each message names the targets
  // that lack the member.
  it.each([
    ['reset', 'reset.ts:3: CanvasRenderingContext2D.reset is missing in safari 16.1'],
    ['activation', 'activation.ts:2: Navigator.userActivation is missing in safari 16.1, firefox 112'],
    ['visible', 'visible.ts:2: Element.checkVisibility is missing in chrome 99, safari 16.1'],
  ])('names the line using a newer member (%s)', (name, message) => {
    expect(of(theirs, name).join('\n')).toContain(message);
  });

  it('passes what the targets have, and a member the file tests for before use', () => {
    expect(of(theirs, 'fine')).toEqual([]);
    expect(of(theirs, 'clone')).toEqual([]);
  });

  it('catches the same uses against older targets, global functions included', () => {
    expect(of(older, 'fine').map((line) => line.replace(/^.*fine\.ts:/, ''))).toEqual([
      '3: CanvasRenderingContext2D.createConicGradient is missing in chrome 90',
      '4: CanvasRenderingContext2D.roundRect is missing in chrome 90, safari 15, firefox 90',
      '5: Object.hasOwn is missing in chrome 90, safari 15, firefox 90',
    ]);
    expect(of(older, 'clone').join('\n')).toContain('clone.ts:2: structuredClone is missing in chrome 90, safari 15, firefox 90');
  });
});
