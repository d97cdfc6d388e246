// The game's icons (favicon, installable-app icons, desktop icons) and the publisher's
// word mark and mark. The app icons are maskable: the background runs edge to edge and the
// motif stays inside the central circle of 40 % radius that every mask keeps.
import { gemBubble } from './bubbles/gems.mjs';
import { Svg, circle, ellipse, n, path, roundRect, twinkle } from './svg.mjs';

/** Makes every id of an SVG document unique under a prefix, so documents can be nested. */
export function prefixIds(svg, prefix) {
  return svg.replace(/id="([^"]+)"/g, `id="${prefix}$1"`).replace(/url\(#([^)]+)\)/g, `url(#${prefix}$1)`);
}

/** An SVG document placed as a nested picture at (x, y) with side `size`. */
function nested(svg, prefix, x, y, size) {
  return prefixIds(svg, prefix).replace(/^<svg /, `<svg x="${n(x)}" y="${n(y)}" `).replace(/width="(\d+)" height="(\d+)"/, `width="${n(size)}" height="${n(size)}"`);
}

const RED = '#ff4d5e';
const BLUE = '#3aa0ff';
const YELLOW = '#ffd23a';

/** Three gem bubbles in a tight triangle, centred on (cx, cy), fitting a circle of radius r. */
function trio(cx, cy, r) {
  // Three touching circles of radius b fit a circle of radius b·(1 + 2/√3).
  const b = r / (1 + 2 / Math.sqrt(3));
  const d = (2 * b) / Math.sqrt(3);
  const places = [
    [cx - b, cy + d / 2, BLUE],
    [cx + b, cy + d / 2, YELLOW],
    [cx, cy - d, RED],
  ];
  return places.map(([x, y, c], i) => nested(gemBubble(c), `b${i}`, x - b * 1.06, y - b * 1.06, b * 2.12)).join('');
}

function background(s, size, shape) {
  const bg = s.linear([[0, '#8a4dff'], [0.55, '#5b2bd1'], [1, '#2a137a']], 0, 0, size * 0.4, size);
  const light = s.radial([[0, '#ff9cf0', 0.55], [1, '#ff9cf0', 0]], size * 0.3, size * 0.25, size * 0.6);
  return path(shape, { fill: bg }) + path(shape, { fill: light });
}

/** Maskable application icon, full bleed. */
export function appIcon(size) {
  const s = new Svg(size, size);
  const full = `M0 0H${size}V${size}H0Z`;
  s.add(background(s, size, full));
  s.add(path(twinkle(size * 0.22, size * 0.24, size * 0.05) + twinkle(size * 0.8, size * 0.74, size * 0.035), { fill: '#fff', 'fill-opacity': 0.85 }));
  s.add(trio(size / 2, size * 0.51, size * 0.36));
  return s.text();
}

/** Desktop icon: a rounded tile with the same motif; the smallest sizes show one bubble. */
export function desktopIcon(size) {
  if (size <= 32) return prefixIds(gemBubble(RED), 'x').replace('width="128" height="128"', `width="${size}" height="${size}"`);
  const s = new Svg(size, size);
  const m = size * 0.04;
  const tile = roundRect(m, m, size - 2 * m, size - 2 * m, size * 0.22);
  s.add(background(s, size, tile));
  s.add(path(tile, { fill: 'none', stroke: '#1c0b52', 'stroke-width': Math.max(1, size * 0.02), 'stroke-opacity': 0.6 }));
  s.add(trio(size / 2, size * 0.52, size * 0.42));
  return s.text();
}

/** The favicon: a glossy red bubble with a blue companion on the purple tile. */
export function favicon() {
  const s = new Svg(64, 64);
  const tile = roundRect(1, 1, 62, 62, 15);
  const bg = s.linear([[0, '#7a3cff'], [1, '#2a137a']], 0, 0, 20, 64);
  s.add(path(tile, { fill: bg }));
  const red = s.radial([[0, '#ffb3bb'], [0.45, RED], [1, '#b3122a']], 24, 24, 30);
  const blue = s.radial([[0, '#bfe2ff'], [0.45, BLUE], [1, '#1a5fb0']], 42, 40, 16);
  s.add(circle(46, 45, 12, { fill: blue, stroke: '#123a78', 'stroke-width': 2 }));
  s.add(circle(28, 29, 19, { fill: red, stroke: '#7a0c1e', 'stroke-width': 2.5 }));
  s.add(ellipse(21, 21, 7, 4.5, { fill: '#fff', 'fill-opacity': 0.85, transform: 'rotate(-35 21 21)' }));
  s.add(circle(42, 40, 2.6, { fill: '#fff', 'fill-opacity': 0.85 }));
  return s.text();
}

// ---------------------------------------------------------------------------------------
// Publisher

const STROKE = 11;

/** Centre lines of the lower-case letters of "zaqora", x-height 40, each with its advance. */
function letters() {
  const h = STROKE / 2;
  const r = 20 - h;
  const bowl = (x) => `M${n(x + h)} 20a${n(r)} ${n(r)} 0 1 0 ${n(2 * r)} 0a${n(r)} ${n(r)} 0 1 0 ${n(-2 * r)} 0`;
  return [
    { d: `M${h} ${h}H${n(32 - h)}L${h} ${n(40 - h)}H${n(32 - h)}`, w: 32 },
    { d: `${bowl(0)}M${n(40 - h)} ${h}V${n(40 - h)}`, w: 40 },
    { d: `${bowl(0)}M${n(40 - h)} ${h}V${n(58 - h)}`, w: 40 },
    { d: bowl(0), w: 40, bubble: true },
    { d: `M${h} ${n(40 - h)}V18Q${h} ${h} 26 ${h}`, w: 27 },
    { d: `${bowl(0)}M${n(40 - h)} ${h}V${n(40 - h)}`, w: 40 },
  ];
}

/** The mark: a rounded tile in the publisher's cyan-to-violet with a white "z" and a spark. */
function markBody(s, x, y, size) {
  const k = size / 64;
  const tile = roundRect(x, y, size, size, 17 * k);
  const bg = s.linear([[0, '#5cbde0'], [1, '#6b4dff']], x, y, x + size, y + size);
  const gloss = s.linear([[0, '#fff', 0.35], [1, '#fff', 0]], 0, y, 0, y + size * 0.5);
  const zx = x + 19 * k;
  const zy = y + 21 * k;
  return (
    path(tile, { fill: bg }) +
    path(roundRect(x + 3 * k, y + 3 * k, size - 6 * k, size * 0.46, 14 * k), { fill: gloss }) +
    path(`M${n(zx)} ${n(zy)}H${n(zx + 26 * k)}L${n(zx)} ${n(zy + 24 * k)}H${n(zx + 26 * k)}`, {
      fill: 'none',
      stroke: '#fff',
      'stroke-width': n(9 * k),
      'stroke-linecap': 'round',
      'stroke-linejoin': 'round',
    }) +
    path(twinkle(x + 50 * k, y + 14 * k, 8 * k, 0.18), { fill: '#ffe27a' })
  );
}

export function publisherMark() {
  const s = new Svg(64, 64);
  s.add(markBody(s, 0, 0, 64));
  return s.text();
}

/** The word mark: the mark, then "zaqora" in rounded strokes, its "o" a small bubble. */
export function publisherLogo() {
  const parts = letters();
  const gap = 9;
  const textW = parts.reduce((sum, l) => sum + l.w, 0) + gap * (parts.length - 1) + STROKE;
  const markSize = 64;
  const w = Math.ceil(markSize + 18 + textW + 4);
  const h = 76;
  const s = new Svg(w, h);
  s.add(markBody(s, 2, 4, markSize));
  const text = s.linear([[0, '#ffffff'], [1, '#cfe9ff']], 0, 0, 0, 40);
  let x = markSize + 18;
  const top = 14;
  for (const l of parts) {
    const t = `translate(${n(x)} ${top})`;
    if (l.bubble) {
      const fill = s.radial([[0, '#bff0ff'], [0.5, '#5cbde0'], [1, '#3a6fd8']], x + 12, top + 10, 26);
      s.add(circle(x + 20 - STROKE / 2 + STROKE / 2, top + 20, 20, { fill }));
      s.add(ellipse(x + 13, top + 12, 6, 3.6, { fill: '#fff', 'fill-opacity': 0.9, transform: `rotate(-35 ${n(x + 13)} ${top + 12})` }));
    } else {
      s.add(path(l.d, { fill: 'none', stroke: text, 'stroke-width': STROKE, 'stroke-linecap': 'round', 'stroke-linejoin': 'round', transform: t }));
    }
    x += l.w + gap;
  }
  return s.text();
}
