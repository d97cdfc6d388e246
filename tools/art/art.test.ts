// Checks the pictures the web build wrote to build/web (make test builds it before the unit
// tests): every file the resource table lists under art/ and the site root is there, in its
// format, with alpha where the game needs it and at its exact size; the default bubble set
// is the gem set byte for byte; each bubble shows its colour; rendering is repeatable.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { LOOK_COLORS, sitePictures } from './catalogue.mjs';
import { pictureInfo, readPictureInfo } from './picture-info.mjs';
import { renderPicture } from './render.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const site = join(root, 'build', 'web');
const icons = join(root, 'build', 'icons');

function requireBuild(): void {
  if (!existsSync(join(site, 'art'))) {
    throw new Error(`no pictures in ${relative(root, site)}/art: run the web build first (make build-web)`);
  }
}

// Sizes the game's drawing code relies on.
const MAP_PROPS: Record<string, [number, number]> = {
  bush1: [120, 60], bushAlt2: [45, 55], bushOrange1: [124, 59], cactus1: [96, 139], cactus2: [71, 135],
  cactus3: [68, 133], castleSmall: [108, 85], castleSmallAlt: [108, 85], castleWall: [60, 60],
  fenceIron: [120, 121], house1: [204, 220], house2: [220, 170], houseAlt1: [165, 220],
  houseAlt2: [220, 198], houseSmall1: [76, 50], houseSmall2: [76, 70], houseSmallAlt1: [76, 50],
  moonFull: [84, 84], pyramid: [204, 200], pyramidMayan: [204, 148], tower: [66, 220],
  towerAlt: [66, 220], towerSmall: [38, 90], tree: [94, 204], treeFrozen: [89, 220],
  treeLongOrange: [72, 220], treeLongSnow: [75, 220], treeOrange: [86, 220], treePalm: [185, 220],
  treePine: [92, 220], treePineFrozen: [91, 220], treePineOrange: [92, 220], treePineSnow: [94, 220],
  treeSmall_green1: [20, 43], treeSmall_orange2: [23, 61], treeSnow: [96, 220],
};

const BUBBLE_COUNTS = { bubble: 6, pop: 5, orb: 6 } as const;

/** Every WebP of art/, with its size. */
function expectedArt(): Record<string, [number, number]> {
  const art: Record<string, [number, number]> = {
    'art/fx0.webp': [128, 128],
    'art/fx1.webp': [64, 64],
    'art/ui-round.webp': [64, 64],
    'art/btn-yellow.webp': [192, 64],
    'art/btn-green.webp': [192, 64],
    'art/btn-blue.webp': [192, 64],
  };
  for (let i = 0; i < 6; i++) art[`art/t${i}.webp`] = [128, 128];
  for (const [look, count] of Object.entries(BUBBLE_COUNTS)) {
    art[`art/${look}/scene.webp`] = [720, 720];
    for (let i = 0; i < count; i++) art[`art/${look}/t${i}.webp`] = [128, 128];
  }
  for (const [name, size] of Object.entries(MAP_PROPS)) art[`art/map/${name}.webp`] = size;
  return art;
}

function filesUnder(dir: string): string[] {
  const out: string[] = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...filesUnder(p));
    else out.push(relative(site, p).split('\\').join('/'));
  }
  return out.sort();
}

describe('built pictures', () => {
  it('art/ holds exactly the listed WebP pictures, each with alpha at its exact size', () => {
    requireBuild();
    const expected = expectedArt();
    expect(filesUnder(join(site, 'art'))).toEqual(Object.keys(expected).sort());
    const wrong = Object.entries(expected).flatMap(([file, [w, h]]) => {
      const info = readPictureInfo(join(site, file));
      const ok = info.format === 'webp' && info.alpha && info.width === w && info.height === h;
      return ok ? [] : [`${file}: ${info.format} ${info.width}x${info.height} alpha ${info.alpha}`];
    });
    expect(wrong).toEqual([]);
  });

  it('the site root holds the icons, favicon and publisher marks and no other picture', () => {
    requireBuild();
    const rootPictures = readdirSync(site).filter((f) => /\.(png|svg|webp|ico|jpe?g|gif)$/.test(f)).sort();
    expect(rootPictures).toEqual(['favicon.svg', 'icon-192.png', 'icon-512.png', 'zaqora-logo.svg', 'zaqora-mark.svg']);
    const cases: [string, string, number, number][] = [
      ['icon-192.png', 'png', 192, 192],
      ['icon-512.png', 'png', 512, 512],
      ['favicon.svg', 'svg', 64, 64],
      ['zaqora-mark.svg', 'svg', 64, 64],
    ];
    for (const [file, format, w, h] of cases) {
      expect(readPictureInfo(join(site, file)), file).toMatchObject({ format, width: w, height: h });
    }
    // The word mark must be a self-contained drawing: a picture element cannot load fonts.
    const logo = readFileSync(join(site, 'zaqora-logo.svg'), 'utf8');
    expect(readPictureInfo(join(site, 'zaqora-logo.svg')).format).toBe('svg');
    expect(logo).not.toMatch(/<text|<image|href=/);
  });

  it('the default bubble set is the gem set byte for byte', () => {
    requireBuild();
    for (let i = 0; i < 6; i++) {
      const copy = readFileSync(join(site, `art/t${i}.webp`));
      expect(copy.equals(readFileSync(join(site, `art/bubble/t${i}.webp`))), `t${i}`).toBe(true);
    }
  });

  it('the desktop icons sit outside the site root as RGBA PNGs of every size', () => {
    requireBuild();
    for (const size of [16, 24, 32, 48, 64, 128, 256]) {
      const info = readPictureInfo(join(icons, `icon-${size}.png`));
      expect(info, `icon-${size}`).toMatchObject({ format: 'png', width: size, height: size, colorType: 6 });
    }
    expect(filesUnder(site).some((f) => f.includes('icon-16') || f.includes('icon-256'))).toBe(false);
  });

  it('every bubble picture shows the colour of its index', () => {
    requireBuild();
    const wrong: string[] = [];
    for (const [look, colors] of Object.entries(LOOK_COLORS)) {
      colors.forEach((color, i) => {
        const hue = dominantHue(join(site, `art/${look}/t${i}.webp`));
        const nearest = colors.reduce((best, c) => (hueDistance(hueOf(c), hue) < hueDistance(hueOf(best), hue) ? c : best));
        if (nearest !== color) wrong.push(`${look}/t${i}: hue ${hue} is nearest ${nearest}, not ${color}`);
      });
    }
    expect(wrong).toEqual([]);
  });
});

describe('picture headers', () => {
  it('reads alpha as absent from a WebP without it and from an opaque PNG', async () => {
    const opaque = {
      path: 'x.webp', w: 20, h: 10, format: 'webp' as const, quality: 80,
      svg: '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="20" height="10" fill="#3aa0ff"/></svg>',
    };
    expect(pictureInfo(await renderPicture(opaque))).toMatchObject({ codec: 'VP8', width: 20, height: 10, alpha: false });
    expect(pictureInfo(await renderPicture({ ...opaque, format: 'png' }))).toMatchObject({ format: 'png', width: 20, height: 10, alpha: false });
    expect(pictureInfo(await renderPicture({ ...opaque, lossless: true }))).toMatchObject({ codec: 'VP8L', width: 20, height: 10 });
  });

  it('rejects bytes that are no picture', () => {
    expect(() => pictureInfo(Buffer.from('GIF89a not a picture of ours'))).toThrow(/not a WebP, PNG or SVG/);
  });
});

describe('rendering', () => {
  it('gives the same bytes for the same source, without the cache', async () => {
    const source = sitePictures().find((p) => p.path === 'art/orb/t3.webp');
    if (!source) throw new Error('art/orb/t3.webp is missing from the catalogue');
    const picture = { ...source, svg: source.make() };
    const [a, b] = [await renderPicture(picture), await renderPicture(picture)];
    expect(a.equals(b)).toBe(true);
    expect(pictureInfo(a)).toMatchObject({ format: 'webp', width: 128, height: 128, alpha: true });
  });
});

// ---------------------------------------------------------------------------------------
// Colour helpers: decode with dwebp to PAM (RGBA) and take the most common hue among the
// opaque, saturated pixels.

function hueOf(hex: string): number {
  const v = parseInt(hex.slice(1), 16);
  return rgbHue((v >> 16) & 255, (v >> 8) & 255, v & 255).h;
}

function rgbHue(r: number, g: number, b: number): { h: number; s: number; v: number } {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const d = max - min;
  let h = 0;
  if (d > 0) {
    if (max === r) h = ((g - b) / d + 6) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
  }
  return { h: h * 60, s: max === 0 ? 0 : d / max, v: max / 255 };
}

const hueDistance = (a: number, b: number) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b));

function dominantHue(file: string): number {
  const pam = execFileSync('dwebp', ['-quiet', '-pam', file, '-o', '-'], { maxBuffer: 1 << 24 });
  const headerEnd = pam.indexOf('ENDHDR\n') + 'ENDHDR\n'.length;
  const bins = new Array(90).fill(0);
  for (let i = headerEnd; i + 3 < pam.length; i += 4) {
    if (pam[i + 3] < 250) continue;
    const { h, s, v } = rgbHue(pam[i], pam[i + 1], pam[i + 2]);
    if (s > 0.45 && v > 0.45) bins[Math.floor(h / 4) % 90] += 1;
  }
  const best = bins.indexOf(Math.max(...bins));
  return best * 4 + 2;
}
