// Castle pieces of the royal world: towers with cone roofs and pennants, a crenellated
// tower, a stretch of wall and two small castles.
import { Svg, n, path, tone } from '../svg.mjs';
import { contact, ink } from './common.mjs';

const STONE = '#e4ddf2';
const RED = '#e8493f';
const BLUE = '#3f7fe0';
const GOLD = '#ffd23a';

/** Left-lit cylinder shading across a width. */
const cylinder = (s, color, x0, x1) =>
  s.linear([[0, tone(color, 0.05)], [0.25, tone(color, 0.35)], [0.6, color], [1, tone(color, -0.35)]], x0, 0, x1, 0);

function bricks(s, clipD, x0, x1, y0, y1, rowH, color, sw) {
  const clip = s.clip(clipD);
  let d = '';
  let row = 0;
  for (let y = y0 + rowH; y < y1; y += rowH, row++) {
    d += `M${n(x0)} ${n(y)}H${n(x1)}`;
    for (let x = x0 + (row % 2 ? rowH : rowH * 2); x < x1; x += rowH * 2.4) d += `M${n(x)} ${n(y)}v${n(rowH)}`;
  }
  return `<g clip-path="${clip}">${path(d, { stroke: tone(color, -0.3), 'stroke-width': sw * 0.5, 'stroke-opacity': 0.75 })}</g>`;
}

function pennant(x, y, height, color, sw) {
  return (
    path(`M${n(x)} ${n(y)}V${n(y - height)}`, { stroke: '#5a4a3a', 'stroke-width': sw, 'stroke-linecap': 'round' }) +
    path(`M${n(x)} ${n(y - height)}Q${n(x + height * 0.5)} ${n(y - height * 0.95)} ${n(x + height * 0.8)} ${n(y - height * 0.78)}Q${n(x + height * 0.45)} ${n(y - height * 0.62)} ${n(x)} ${n(y - height * 0.55)}Z`, {
      fill: color,
      ...ink(color, sw * 0.7),
    })
  );
}

function cone(s, cx, top, base, half, color, sw) {
  const d = `M${n(cx - half)} ${n(base)}Q${n(cx - half * 0.35)} ${n(base - (base - top) * 0.45)} ${n(cx)} ${n(top)}Q${n(cx + half * 0.35)} ${n(base - (base - top) * 0.45)} ${n(cx + half)} ${n(base)}Q${n(cx)} ${n(base + half * 0.22)} ${n(cx - half)} ${n(base)}Z`;
  const fill = s.linear([[0, tone(color, 0.05)], [0.3, tone(color, 0.35)], [0.62, color], [1, tone(color, -0.38)]], cx - half, 0, cx + half, 0);
  const clip = s.clip(d);
  let bands = '';
  for (let i = 1; i < 5; i++) {
    const y = top + ((base - top) * i) / 5;
    bands += `M${n(cx - half)} ${n(y)}Q${n(cx)} ${n(y + half * 0.2)} ${n(cx + half)} ${n(y)}`;
  }
  return path(d, { fill, ...ink(color, sw) }) + `<g clip-path="${clip}">${path(bands, { fill: 'none', stroke: tone(color, -0.3), 'stroke-width': sw * 0.5 })}</g>`;
}

function slit(x, y, w, h) {
  return path(`M${n(x)} ${n(y + h)}V${n(y + w / 2)}A${n(w / 2)} ${n(w / 2)} 0 0 1 ${n(x + w)} ${n(y + w / 2)}V${n(y + h)}Z`, { fill: '#2a2450' });
}

/** Merlons along the top of a wall from x0 to x1 at y, `count` teeth of height th. */
function battlement(x0, x1, y, count, th) {
  const step = (x1 - x0) / (count * 2 - 1);
  let d = `M${n(x0)} ${n(y + th)}`;
  for (let i = 0; i < count; i++) {
    const a = x0 + i * 2 * step;
    d += `V${n(y)}H${n(a + step)}V${n(y + th)}`;
    if (i < count - 1) d += `H${n(a + 2 * step)}`;
  }
  return d;
}

/** A round tower with a cone roof and a pennant. */
function roundTower(w, h, roofColor, flag) {
  const s = new Svg(w, h);
  const sw = Math.max(1.6, Math.min(3, w / 22));
  const cx = w / 2;
  const base = h - 3;
  const bodyHalf = w * 0.36;
  const roofBase = h * 0.38;
  s.add(contact(s, cx, base, w * 0.45, 3));
  const body = `M${n(cx - bodyHalf)} ${n(roofBase)}V${n(base)}H${n(cx + bodyHalf)}V${n(roofBase)}Z`;
  s.add(path(body, { fill: cylinder(s, STONE, cx - bodyHalf, cx + bodyHalf), ...ink(STONE, sw) }));
  s.add(bricks(s, body, cx - bodyHalf, cx + bodyHalf, roofBase, base, Math.max(6, w / 7), STONE, sw));
  s.add(slit(cx - w * 0.06, roofBase + (base - roofBase) * 0.18, w * 0.12, w * 0.26), slit(cx - w * 0.06, roofBase + (base - roofBase) * 0.5, w * 0.12, w * 0.26));
  s.add(path(`M${n(cx - w * 0.14)} ${n(base)}V${n(base - w * 0.28)}A${n(w * 0.14)} ${n(w * 0.14)} 0 0 1 ${n(cx + w * 0.14)} ${n(base - w * 0.28)}V${n(base)}Z`, { fill: '#6a3e2a', ...ink('#6a3e2a', sw * 0.8) }));
  const flagH = h * 0.12;
  s.add(pennant(cx, h * 0.14 + flagH * 0.05, flagH, flag, sw));
  s.add(cone(s, cx, h * 0.13, roofBase + 2, w / 2 - sw, roofColor, sw));
  return s.text();
}

/** A square tower crowned by a wider crenellated parapet and a hanging banner. */
function squareTower(w, h) {
  const s = new Svg(w, h);
  const sw = 2.4;
  const cx = w / 2;
  const base = h - 3;
  const half = w * 0.36;
  const parapetTop = h * 0.12;
  const parapetBase = h * 0.24;
  s.add(contact(s, cx, base, w * 0.45, 3));
  s.add(pennant(cx, parapetTop + 2, h * 0.1, GOLD, sw));
  const body = `M${n(cx - half)} ${n(parapetBase)}V${n(base)}H${n(cx + half)}V${n(parapetBase)}Z`;
  const fill = s.linear([[0, tone(STONE, 0.3)], [0.55, STONE], [0.56, tone(STONE, -0.15)], [1, tone(STONE, -0.3)]], cx - half, 0, cx + half, 0);
  s.add(path(body, { fill, ...ink(STONE, sw) }));
  s.add(bricks(s, body, cx - half, cx + half, parapetBase, base, 9, STONE, sw));
  // Parapet with corbels.
  const ph = w / 2 - sw;
  const parapet = `${battlement(cx - ph, cx + ph, parapetTop, 4, 9)}V${n(parapetBase)}H${n(cx - ph)}Z`;
  s.add(path(parapet, { fill, ...ink(STONE, sw) }));
  s.add(path(`M${n(cx - ph)} ${n(parapetBase)}L${n(cx - half)} ${n(parapetBase + 8)}M${n(cx + ph)} ${n(parapetBase)}L${n(cx + half)} ${n(parapetBase + 8)}`, { stroke: tone(STONE, -0.62), 'stroke-width': sw }));
  // Banner.
  const bx = cx - w * 0.17;
  const bw = w * 0.34;
  const by = parapetBase + 10;
  const bh = h * 0.26;
  s.add(path(`M${n(bx)} ${n(by)}H${n(bx + bw)}V${n(by + bh)}L${n(cx)} ${n(by + bh - 8)}L${n(bx)} ${n(by + bh)}Z`, { fill: BLUE, ...ink(BLUE, sw * 0.8) }));
  s.add(path(`M${n(cx)} ${n(by + bh * 0.25)}l5 7l-5 7l-5-7Z`, { fill: GOLD }));
  s.add(slit(cx - 4, h * 0.64, 8, 16));
  s.add(path(`M${n(cx - 9)} ${n(base)}V${n(base - 16)}A9 9 0 0 1 ${n(cx + 9)} ${n(base - 16)}V${n(base)}Z`, { fill: '#6a3e2a', ...ink('#6a3e2a', sw * 0.8) }));
  return s.text();
}

function wallPiece(w, h) {
  const s = new Svg(w, h);
  const sw = 2;
  const base = h - 3;
  s.add(contact(s, w / 2, base, w * 0.48, 2.5));
  const d = `${battlement(sw, w - sw, sw + 1, 3, 12)}V${n(base)}H${n(sw)}Z`;
  const fill = s.linear([[0, tone(STONE, 0.3)], [0.6, STONE], [1, tone(STONE, -0.3)]], 0, 0, w, h);
  s.add(path(d, { fill, ...ink(STONE, sw) }));
  s.add(bricks(s, d, 0, w, 12, base, 8, STONE, sw));
  s.add(path(`M${n(sw + 2)} ${n(sw + 3)}V${n(base - 2)}`, { stroke: '#fff', 'stroke-opacity': 0.6, 'stroke-width': 2 }));
  return s.text();
}

/** A small castle: gatehouse between two towers. `alt` gives a keep and blue roofs. */
function smallCastle(w, h, alt) {
  const s = new Svg(w, h);
  const sw = 2;
  const base = h - 3;
  const roof = alt ? BLUE : RED;
  s.add(contact(s, w / 2, base, w * 0.46, 3));
  if (alt) {
    // Keep rising behind the gate.
    const kd = `${battlement(36, 72, 14, 3, 7)}V${n(base)}H36Z`;
    s.add(path(kd, { fill: s.linear([[0, tone(STONE, 0.25)], [1, tone(STONE, -0.25)]], 36, 0, 72, 0), ...ink(STONE, sw) }));
    s.add(pennant(54, 14, 12, GOLD, 1.8));
    s.add(slit(50, 28, 8, 12));
  }
  // Curtain wall with the gate.
  const wd = `${battlement(22, 86, alt ? 40 : 34, 4, 7)}V${n(base)}H22Z`;
  const wallFill = s.linear([[0, tone(STONE, 0.3)], [0.6, STONE], [1, tone(STONE, -0.28)]], 22, 0, 86, 0);
  s.add(path(wd, { fill: wallFill, ...ink(STONE, sw) }));
  s.add(bricks(s, wd, 22, 86, alt ? 47 : 41, base, 7, STONE, sw));
  s.add(path(`M44 ${base}V62A10 10 0 0 1 64 62V${base}Z`, { fill: '#4a2c20', ...ink('#4a2c20', sw) }));
  s.add(path(`M48 ${base}V58M54 ${base}V53M60 ${base}V58M44 66H64M44 74H64`, { stroke: '#c9b07a', 'stroke-width': 1.4 }));
  // Side towers.
  for (const tx of [14, 94]) {
    const half = 12;
    const body = `M${tx - half} 36V${base}H${tx + half}V36Z`;
    s.add(path(body, { fill: cylinder(s, STONE, tx - half, tx + half), ...ink(STONE, sw) }));
    s.add(bricks(s, body, tx - half, tx + half, 36, base, 7, STONE, sw));
    s.add(slit(tx - 3, 48, 6, 10));
    s.add(pennant(tx, 10, 9, alt ? RED : GOLD, 1.6));
    s.add(cone(s, tx, 8, 38, 14, roof, sw));
  }
  return s.text();
}

export const castleProps = {
  tower: [66, 220, () => roundTower(66, 220, RED, GOLD)],
  towerAlt: [66, 220, () => squareTower(66, 220)],
  towerSmall: [38, 90, () => roundTower(38, 90, BLUE, RED)],
  castleWall: [60, 60, () => wallPiece(60, 60)],
  castleSmall: [108, 85, () => smallCastle(108, 85, false)],
  castleSmallAlt: [108, 85, () => smallCastle(108, 85, true)],
};


