// Trees of the world map: round leafy trees, tall poplars, pines in tiers, small saplings
// and a palm, each in the green, autumn, snowy or frozen dress its name asks for.
import { Svg, circle, curve, ellipse, n, path, tone, twinkle } from '../svg.mjs';
import { SNOW, SNOW_SHADE, contact, ink } from './common.mjs';

const DRESS = {
  green: { leaf: '#45c552', trunk: '#8a5632' },
  orange: { leaf: '#ff9a2e', trunk: '#7a4a2a' },
  snow: { leaf: '#2f9e63', trunk: '#7a4e30', snow: true },
  frozen: { leaf: '#8fdcff', trunk: '#8fa6c8', frozen: true, snow: true },
};

/** A snow cap: the part of a circle above the same circle moved down by `d`. */
function cap(x, y, r, d) {
  const half = d / 2;
  const dx = Math.sqrt(Math.max(0, r * r - half * half));
  const yi = y + half;
  return `M${n(x - dx)} ${n(yi)}A${n(r)} ${n(r)} 0 1 1 ${n(x + dx)} ${n(yi)}A${n(r)} ${n(r)} 0 0 0 ${n(x - dx)} ${n(yi)}Z`;
}

function trunk(s, x, top, bottom, width, color, sw) {
  const body = s.linear([[0, tone(color, 0.25)], [0.6, color], [1, tone(color, -0.35)]], x - width / 2, 0, x + width / 2, 0);
  const d = `M${n(x - width * 0.38)} ${n(top)}L${n(x - width * 0.5)} ${n(bottom)}Q${n(x)} ${n(bottom + 2)} ${n(x + width * 0.5)} ${n(bottom)}L${n(x + width * 0.38)} ${n(top)}Z`;
  return path(d, { fill: body, ...ink(color, sw) });
}

/** Circles drawn as one outlined cluster: outlines first, fills on top. */
function cluster(circles, fill, outline, sw) {
  const strokes = circles.map(([x, y, r]) => circle(x, y, r, { fill: outline, stroke: outline, 'stroke-width': sw * 2 })).join('');
  const fills = circles.map(([x, y, r]) => circle(x, y, r, { fill })).join('');
  return strokes + fills;
}

/** A round leafy tree filling a w × h picture. */
export function roundTree(w, h, dressName) {
  const dress = DRESS[dressName];
  const s = new Svg(w, h);
  const sw = Math.max(1.6, Math.min(3.2, w / 30));
  const m = sw + 1;
  const cx = w / 2;
  const r0 = (w - 2 * m) / 2;
  const crownTop = m;
  const crownBottom = h * 0.7;
  const ch = crownBottom - crownTop;
  // Circles in crown units: u across (-1 … 1), v down (0 … 1), radius in half-widths.
  const spec = [
    [0, 0.2, 0.56], [-0.42, 0.38, 0.52], [0.42, 0.36, 0.54],
    [-0.46, 0.66, 0.54], [0.46, 0.64, 0.56], [0, 0.55, 0.62], [0, 0.8, 0.55],
  ];
  const circles = spec.map(([u, v, r]) => {
    const rr = r * r0;
    const x = Math.max(m + rr, Math.min(w - m - rr, cx + u * r0));
    const y = Math.max(crownTop + rr, Math.min(crownBottom - rr * 0.6, crownTop + v * ch));
    return [x, y, rr];
  });
  const leaf = dress.leaf;
  const outline = tone(leaf, -0.62);
  s.add(contact(s, cx, h - 3, w * 0.34, 3.5));
  s.add(trunk(s, cx, crownBottom - ch * 0.3, h - 3, w * 0.2, dress.trunk, sw));
  // A side branch peeking out.
  s.add(path(`M${n(cx + w * 0.04)} ${n(h * 0.8)}L${n(cx + w * 0.2)} ${n(h * 0.7)}`, { stroke: dress.trunk, ...ink(dress.trunk, sw), 'stroke-width': w * 0.06 }));
  s.add(path(`M${n(cx + w * 0.04)} ${n(h * 0.8)}L${n(cx + w * 0.2)} ${n(h * 0.7)}`, { stroke: tone(dress.trunk, 0.1), 'stroke-width': w * 0.06 - sw * 1.6, 'stroke-linecap': 'round' }));
  const crownFill = s.linear([[0, tone(leaf, 0.35)], [0.55, leaf], [1, tone(leaf, -0.3)]], m, crownTop, w - m, crownBottom);
  s.add(cluster(circles, crownFill, outline, sw));
  // Leaf clumps: deeper lower right, lighter upper left, inside the crown.
  const clip = s.clip(circles.map(([x, y, r]) => `M${n(x - r)} ${n(y)}a${n(r)} ${n(r)} 0 1 0 ${n(2 * r)} 0a${n(r)} ${n(r)} 0 1 0 ${n(-2 * r)} 0Z`).join(''));
  const shade = circles.map(([x, y, r]) => circle(x + r * 0.35, y + r * 0.45, r * 0.75, { fill: tone(leaf, -0.22), 'fill-opacity': 0.55 })).join('');
  const light = circles.slice(0, 4).map(([x, y, r]) => circle(x - r * 0.3, y - r * 0.35, r * 0.42, { fill: tone(leaf, 0.4), 'fill-opacity': 0.7 })).join('');
  s.add(`<g clip-path="${clip}">${shade}${light}</g>`);
  if (dress.snow) {
    const caps = circles.slice(0, 3).map(([x, y, r]) => cap(x, y, r, r * 0.55)).join('');
    s.add(path(caps, { fill: SNOW_SHADE, transform: `translate(0 ${n(sw * 0.7)})` }), path(caps, { fill: SNOW }));
    s.add(circles.slice(0, 2).map(([x, y, r]) => ellipse(x - r * 0.3, y - r * 0.72, r * 0.22, r * 0.08, { fill: '#fff' })).join(''));
  }
  if (dress.frozen) {
    s.add(path(twinkle(circles[1][0] - 4, circles[1][1], r0 * 0.22) + twinkle(circles[4][0], circles[4][1] - 4, r0 * 0.16), { fill: '#fff' }));
  }
  if (dressName === 'orange') {
    // A couple of falling leaves.
    s.add(ellipse(w * 0.18, h * 0.82, w * 0.05, w * 0.025, { fill: tone(leaf, 0.1), transform: `rotate(30 ${n(w * 0.18)} ${n(h * 0.82)})` }));
  }
  return s.text();
}

/** A tall narrow poplar: a column of leaf clumps. */
export function longTree(w, h, dressName) {
  const dress = DRESS[dressName];
  const s = new Svg(w, h);
  const sw = Math.max(1.6, Math.min(3.2, w / 26));
  const m = sw + 1;
  const cx = w / 2;
  const leaf = dress.leaf;
  const top = m;
  const bottom = h * 0.84;
  const half = w / 2 - m;
  s.add(contact(s, cx, h - 3, w * 0.36, 3.5));
  s.add(trunk(s, cx, bottom - 24, h - 3, w * 0.2, dress.trunk, sw));
  // Clumps widen toward the middle and narrow to a point at the top.
  const rows = 7;
  const circles = [];
  for (let i = 0; i < rows; i++) {
    const t = i / (rows - 1);
    const width = half * (0.45 + 0.55 * Math.sin(Math.PI * (0.18 + 0.72 * t)));
    const r = width * (i === 0 ? 0.8 : 0.62);
    const y = top + r + t * (bottom - top - 2 * r);
    const off = i === 0 ? 0 : (i % 2 ? -1 : 1) * (width - r) * 0.9;
    circles.push([cx + off, y, r]);
    if (i > 0) circles.push([cx - off * 0.9, y + r * 0.4, r * 0.92]);
  }
  const outline = tone(leaf, -0.62);
  const fill = s.linear([[0, tone(leaf, 0.35)], [0.55, leaf], [1, tone(leaf, -0.3)]], m, top, w - m, bottom * 0.6);
  s.add(cluster(circles, fill, outline, sw));
  const clip = s.clip(circles.map(([x, y, r]) => `M${n(x - r)} ${n(y)}a${n(r)} ${n(r)} 0 1 0 ${n(2 * r)} 0a${n(r)} ${n(r)} 0 1 0 ${n(-2 * r)} 0Z`).join(''));
  const shade = circles.map(([x, y, r]) => circle(x + r * 0.4, y + r * 0.45, r * 0.7, { fill: tone(leaf, -0.22), 'fill-opacity': 0.5 })).join('');
  const light = circles.filter((_, i) => i % 2 === 0).map(([x, y, r]) => circle(x - r * 0.35, y - r * 0.35, r * 0.36, { fill: tone(leaf, 0.4), 'fill-opacity': 0.65 })).join('');
  s.add(`<g clip-path="${clip}">${shade}${light}</g>`);
  if (dress.snow) {
    const caps = circles.filter((_, i) => i === 0 || i === 3 || i === 8).map(([x, y, r]) => cap(x, y, r, r * 0.5)).join('');
    s.add(path(caps, { fill: SNOW_SHADE, transform: `translate(0 ${n(sw * 0.7)})` }), path(caps, { fill: SNOW }));
  }
  return s.text();
}

/** A pine of four scalloped tiers. */
export function pine(w, h, dressName) {
  const dress = DRESS[dressName];
  const s = new Svg(w, h);
  const sw = Math.max(1.6, Math.min(3.2, w / 30));
  const m = sw + 1;
  const cx = w / 2;
  const leaf = dressName === 'orange' ? '#f58a1f' : dressName === 'green' ? '#2fae55' : dress.leaf;
  const outline = tone(leaf, -0.62);
  s.add(contact(s, cx, h - 3, w * 0.34, 3.5));
  s.add(trunk(s, cx, h * 0.78, h - 3, w * 0.18, dress.trunk, sw));
  const tiers = 4;
  const top = m;
  const bottom = h * 0.86;
  const tierH = (bottom - top) / (tiers - 0.9);
  for (let i = 0; i < tiers; i++) {
    const apex = top + i * tierH * 0.7;
    const base = apex + tierH * (1.05 + i * 0.06);
    const half = (w / 2 - m) * (0.52 + 0.48 * ((i + 1) / tiers));
    const scallops = 3 + i;
    let d = `M${n(cx)} ${n(apex)}L${n(cx + half)} ${n(base - 4)}`;
    for (let k = scallops; k > 0; k--) {
      const x1 = cx - half + ((2 * half) / scallops) * (k - 1);
      d += `Q${n(x1 + half / scallops)} ${n(base + 7)} ${n(x1)} ${n(base - 4)}`;
    }
    d += 'Z';
    const fill = s.linear([[0, tone(leaf, 0.3)], [0.5, leaf], [0.52, tone(leaf, -0.16)], [1, tone(leaf, -0.34)]], cx - half, 0, cx + half, 0);
    s.add(path(d, { fill, stroke: outline, 'stroke-width': sw, 'stroke-linejoin': 'round' }));
    // Lit edge along the left slope.
    s.add(path(`M${n(cx - 1)} ${n(apex + 5)}L${n(cx - half * 0.7)} ${n(base - 8)}`, { stroke: tone(leaf, 0.55), 'stroke-width': sw * 0.9, 'stroke-linecap': 'round', 'stroke-opacity': 0.8 }));
    if (dress.snow) {
      const sh = tierH * 0.42;
      const sx = half * (sh / (base - apex)) * 1.1;
      s.add(
        path(`M${n(cx)} ${n(apex)}L${n(cx + sx)} ${n(apex + sh)}Q${n(cx + sx * 0.4)} ${n(apex + sh + 5)} ${n(cx + sx * 0.1)} ${n(apex + sh - 2)}Q${n(cx - sx * 0.4)} ${n(apex + sh + 8)} ${n(cx - sx)} ${n(apex + sh)}Z`, {
          fill: SNOW,
          stroke: SNOW_SHADE,
          'stroke-width': sw * 0.6,
          'stroke-linejoin': 'round',
        }),
      );
    }
  }
  if (dress.frozen) {
    s.add(path(twinkle(cx - w * 0.16, h * 0.45, w * 0.12) + twinkle(cx + w * 0.18, h * 0.66, w * 0.09), { fill: '#fff' }));
  }
  return s.text();
}

/** A sapling: small round crown on a thin trunk. */
export function smallTree(w, h, leaf, trunkColor) {
  const s = new Svg(w, h);
  const sw = 1.5;
  const cx = w / 2;
  s.add(contact(s, cx, h - 2, w * 0.4, 1.6));
  s.add(path(`M${n(cx)} ${n(h * 0.5)}V${n(h - 2)}`, { stroke: tone(trunkColor, -0.5), 'stroke-width': w * 0.2 + 2, 'stroke-linecap': 'round' }));
  s.add(path(`M${n(cx)} ${n(h * 0.5)}V${n(h - 2)}`, { stroke: trunkColor, 'stroke-width': w * 0.2 - 1, 'stroke-linecap': 'round' }));
  const rx = w / 2 - sw;
  const ry = h * 0.36;
  const cy = sw + ry;
  const fill = s.linear([[0, tone(leaf, 0.35)], [0.55, leaf], [1, tone(leaf, -0.3)]], 0, 0, w, cy + ry);
  s.add(ellipse(cx, cy, rx, ry, { fill, stroke: tone(leaf, -0.62), 'stroke-width': sw }));
  s.add(ellipse(cx - rx * 0.35, cy - ry * 0.4, rx * 0.3, ry * 0.22, { fill: tone(leaf, 0.45) }));
  return s.text();
}

/** A palm leaning right with a fan of fronds and three coconuts. */
export function palm(w, h) {
  const s = new Svg(w, h);
  const sw = 3;
  const trunkC = '#b77a45';
  const leaf = '#3cc452';
  s.add(contact(s, w * 0.42, h - 3, w * 0.2, 4));
  // Trunk: a curved band with ring marks.
  const base = [w * 0.38, h - 3];
  const topPt = [w * 0.56, h * 0.3];
  const spine = [[base[0], base[1]], [w * 0.4, h * 0.72], [w * 0.47, h * 0.48], topPt];
  const width = 16;
  const leftSide = spine.map(([x, y], i) => [x - width / 2 - (3 - i) * 1.2, y]);
  const rightSide = spine.map(([x, y], i) => [x + width / 2 + (3 - i) * 1.2, y]).reverse();
  const trunkFill = s.linear([[0, tone(trunkC, 0.3)], [0.5, trunkC], [1, tone(trunkC, -0.35)]], w * 0.36, 0, w * 0.5, 0);
  s.add(path(`${curve(leftSide)}L${n(rightSide[0][0])} ${n(rightSide[0][1])}${curve(rightSide).replace(/^M[^C]*/, '')}Z`, { fill: trunkFill, ...ink(trunkC, sw) }));
  let rings = '';
  for (let i = 1; i < 9; i++) {
    const t = i / 9;
    const x = base[0] + (topPt[0] - base[0]) * t * t * 0.9 + (i > 4 ? 2 : 0);
    const y = base[1] + (topPt[1] - base[1]) * t;
    rings += `M${n(x - 8)} ${n(y)}Q${n(x)} ${n(y + 4)} ${n(x + 9)} ${n(y - 1)}`;
  }
  s.add(path(rings, { fill: 'none', stroke: tone(trunkC, -0.45), 'stroke-width': 2, 'stroke-linecap': 'round' }));
  // Fronds: curved leaves from the crown.
  const [tx, ty] = topPt;
  const frond = (angle, length, droop) => {
    const a = (angle * Math.PI) / 180;
    const ex = tx + Math.cos(a) * length;
    const ey = ty + Math.sin(a) * length + droop;
    const mx = tx + Math.cos(a) * length * 0.5;
    const my = ty + Math.sin(a) * length * 0.5 - length * 0.22;
    const nx = -Math.sin(a);
    const ny = Math.cos(a);
    const wdt = length * 0.16;
    const d = `M${n(tx)} ${n(ty)}Q${n(mx - nx * wdt * 2)} ${n(my - ny * wdt * 2)} ${n(ex)} ${n(ey)}Q${n(mx + nx * wdt * 1.2)} ${n(my + ny * wdt * 1.2)} ${n(tx)} ${n(ty)}Z`;
    const rib = `M${n(tx)} ${n(ty)}Q${n(mx)} ${n(my)} ${n(ex)} ${n(ey)}`;
    return { d, rib };
  };
  const fronds = [
    [200, 78, 36], [235, 62, 22], [270, 50, 8], [305, 64, 18], [340, 84, 40], [160, 70, 44], [20, 70, 46],
  ].map(([a, l, dr]) => frond(a, l, dr));
  const frondFill = s.linear([[0, tone(leaf, 0.35)], [0.6, leaf], [1, tone(leaf, -0.3)]], 0, 0, w, h * 0.5);
  for (const f of fronds) {
    s.add(path(f.d, { fill: frondFill, ...ink(leaf, sw) }));
    s.add(path(f.rib, { fill: 'none', stroke: tone(leaf, -0.35), 'stroke-width': 1.8, 'stroke-linecap': 'round' }));
  }
  const nut = '#7a4a26';
  s.add(circle(tx - 8, ty + 10, 8, { fill: nut, ...ink(nut, 2.4) }), circle(tx + 7, ty + 12, 8, { fill: tone(nut, -0.1), ...ink(nut, 2.4) }), circle(tx - 1, ty + 4, 7, { fill: tone(nut, 0.1), ...ink(nut, 2.4) }));
  s.add(circle(tx - 11, ty + 7, 2.2, { fill: '#fff', 'fill-opacity': 0.5 }), circle(tx - 3, ty + 1.5, 2, { fill: '#fff', 'fill-opacity': 0.5 }));
  return s.text();
}

export const treeProps = {
  tree: [94, 204, () => roundTree(94, 204, 'green')],
  treeOrange: [86, 220, () => roundTree(86, 220, 'orange')],
  treeSnow: [96, 220, () => roundTree(96, 220, 'snow')],
  treeFrozen: [89, 220, () => roundTree(89, 220, 'frozen')],
  treeLongOrange: [72, 220, () => longTree(72, 220, 'orange')],
  treeLongSnow: [75, 220, () => longTree(75, 220, 'snow')],
  treePine: [92, 220, () => pine(92, 220, 'green')],
  treePineOrange: [92, 220, () => pine(92, 220, 'orange')],
  treePineSnow: [94, 220, () => pine(94, 220, 'snow')],
  treePineFrozen: [91, 220, () => pine(91, 220, 'frozen')],
  treeSmall_green1: [20, 43, () => smallTree(20, 43, '#45c552', '#8a5632')],
  treeSmall_orange2: [23, 61, () => smallTree(23, 61, '#ff9a2e', '#7a4a2a')],
  treePalm: [185, 220, () => palm(185, 220)],
};

