// Desert props: three cacti, a smooth pyramid and a stepped temple pyramid.
import { Svg, circle, n, path, poly, rect, tone } from '../svg.mjs';
import { contact, ink } from './common.mjs';

const CACTUS = '#3fb95a';
const SAND = '#f2c46d';

/**
 * A cactus made of round-capped strokes along its limbs: a dark outline stroke, the body
 * stroke, a lit stripe along the left of each limb and rows of spines.
 */
function cactus(w, h, limbs, width, extras = '') {
  const s = new Svg(w, h);
  const sw = 3;
  s.add(contact(s, w / 2, h - 3, w * 0.36, 3.5));
  const body = s.linear([[0, tone(CACTUS, 0.3)], [0.5, CACTUS], [1, tone(CACTUS, -0.3)]], 0, 0, w, 0);
  for (const l of limbs) s.add(path(l.d, { fill: 'none', stroke: tone(CACTUS, -0.62), 'stroke-width': (l.w ?? width) + 2 * sw, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }));
  for (const l of limbs) s.add(path(l.d, { fill: 'none', stroke: body, 'stroke-width': l.w ?? width, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }));
  // Ribs: a shade line to the right of each limb's centre and a lit line to the left.
  for (const l of limbs) {
    const lw = l.w ?? width;
    s.add(path(l.d, { fill: 'none', stroke: tone(CACTUS, -0.2), 'stroke-width': lw * 0.12, transform: `translate(${n(lw * 0.22)} 0)`, 'stroke-linecap': 'round' }));
    s.add(path(l.d, { fill: 'none', stroke: tone(CACTUS, 0.45), 'stroke-width': lw * 0.14, transform: `translate(${n(-lw * 0.24)} 0)`, 'stroke-linecap': 'round' }));
  }
  let spines = '';
  for (const [x, y] of limbs.flatMap((l) => l.spines ?? [])) spines += `M${n(x)} ${n(y)}l-3 -2M${n(x)} ${n(y)}l3 -2`;
  s.add(path(spines, { stroke: '#fff6d8', 'stroke-width': 1.3, 'stroke-linecap': 'round' }));
  s.add(extras);
  return s.text();
}

function flower(cx, cy, r) {
  let d = '';
  for (let i = 0; i < 5; i++) {
    const a = -Math.PI / 2 + (i * 2 * Math.PI) / 5;
    d += circle(cx + Math.cos(a) * r * 0.7, cy + Math.sin(a) * r * 0.7, r * 0.6, { fill: '#ff6fb0', stroke: '#a3175b', 'stroke-width': 1.4 });
  }
  return d + circle(cx, cy, r * 0.45, { fill: '#ffd23a', stroke: '#b8780a', 'stroke-width': 1.2 });
}

function spinesAlong(x, y0, y1, step) {
  const out = [];
  for (let y = y0; y < y1; y += step) out.push([x - 7, y], [x + 7, y + step / 2]);
  return out;
}

/** A smooth pyramid: lit left face, shaded right face, courses of stone and a gold cap. */
function pyramid(w, h) {
  const s = new Svg(w, h);
  const sw = 3;
  const base = h - 4;
  const apex = [w * 0.48, 8];
  const split = [w * 0.62, base];
  s.add(contact(s, w / 2, base + 1, w * 0.5, 5));
  const left = poly([apex, [4, base], split]);
  const right = poly([apex, split, [w - 4, base]]);
  s.add(path(left, { fill: s.linear([[0, tone(SAND, 0.35)], [1, SAND]], 0, 0, w * 0.6, h) }));
  s.add(path(right, { fill: s.linear([[0, tone(SAND, -0.2)], [1, tone(SAND, -0.38)]], w * 0.5, 0, w, h) }));
  const clipL = s.clip(left);
  const clipR = s.clip(right);
  let courses = '';
  for (let y = 24; y < base; y += 14) courses += `M0 ${y}H${w}`;
  let joints = '';
  let row = 0;
  for (let y = 24; y < base; y += 14, row++) for (let x = (row % 2) * 12; x < w; x += 24) joints += `M${x} ${y}v14`;
  s.add(`<g clip-path="${clipL}">${path(courses + joints, { stroke: tone(SAND, -0.25), 'stroke-width': 1.4 })}</g>`);
  s.add(`<g clip-path="${clipR}">${path(courses + joints, { stroke: tone(SAND, -0.5), 'stroke-width': 1.4 })}</g>`);
  // Gold capstone and a doorway.
  const along = (to, y) => [apex[0] + ((to[0] - apex[0]) * (y - apex[1])) / (to[1] - apex[1]), y];
  const capY = 38;
  s.add(path(poly([apex, along([4, base], capY), along(split, capY)]), { fill: s.linear([[0, '#fff6c0'], [1, '#f2b51a']], apex[0] - 16, 0, apex[0] + 8, 0) }));
  s.add(path(poly([apex, along(split, capY), along([w - 4, base], capY)]), { fill: '#c98a12' }));
  s.add(path(`M${n(w * 0.4)} ${n(base)}V${n(base - 22)}L${n(w * 0.45)} ${n(base - 30)}L${n(w * 0.5)} ${n(base - 22)}V${n(base)}Z`, { fill: '#5a3a1a' }));
  s.add(path(poly([apex, [4, base], [w - 4, base]]), { fill: 'none', ...ink(SAND, sw) }));
  s.add(path(`M${n(apex[0])} ${n(apex[1])}L${n(split[0])} ${n(split[1])}`, { stroke: tone(SAND, 0.4), 'stroke-width': 1.5 }));
  return s.text();
}

/** A stepped temple pyramid with a stair and a shrine on top. */
function stepped(w, h) {
  const s = new Svg(w, h);
  const sw = 2.6;
  const base = h - 4;
  const stone = '#d8b27a';
  s.add(contact(s, w / 2, base + 1, w * 0.5, 5));
  const tiers = 5;
  const tierH = 19;
  for (let i = 0; i < tiers; i++) {
    const y = base - (i + 1) * tierH;
    const half = w / 2 - 4 - i * 15;
    const fill = s.linear([[0, tone(stone, 0.3)], [0.55, stone], [0.56, tone(stone, -0.2)], [1, tone(stone, -0.35)]], w / 2 - half, 0, w / 2 + half, 0);
    s.add(rect(w / 2 - half, y, half * 2, tierH, { fill, ...ink(stone, sw) }));
    s.add(path(`M${n(w / 2 - half + 2)} ${n(y + 3)}H${n(w / 2 + half - 2)}`, { stroke: tone(stone, 0.45), 'stroke-width': 2 }));
    // Vines on the lower tiers.
    if (i < 2) s.add(path(`M${n(w / 2 - half + 10 + i * 8)} ${n(y)}q4 8 0 14M${n(w / 2 + half - 14)} ${n(y)}q-4 7 0 12`, { fill: 'none', stroke: '#4cae4f', 'stroke-width': 3, 'stroke-linecap': 'round' }));
  }
  // Stair up the middle.
  const top = base - tiers * tierH;
  const stair = poly([[w / 2 - 22, base], [w / 2 - 12, top], [w / 2 + 12, top], [w / 2 + 22, base]]);
  s.add(path(stair, { fill: s.linear([[0, tone(stone, 0.15)], [1, tone(stone, -0.15)]], w / 2 - 22, 0, w / 2 + 22, 0), ...ink(stone, sw) }));
  let steps = '';
  for (let y = top + 6; y < base; y += 6) {
    const t = (y - top) / (base - top);
    const half = 12 + 10 * t;
    steps += `M${n(w / 2 - half)} ${n(y)}H${n(w / 2 + half)}`;
  }
  s.add(path(steps, { stroke: tone(stone, -0.4), 'stroke-width': 1.3 }));
  // Shrine.
  const shrineTop = 6;
  const shrine = `M${n(w / 2 - 24)} ${n(top)}V${n(shrineTop + 12)}H${n(w / 2 + 24)}V${n(top)}Z`;
  s.add(path(shrine, { fill: s.linear([[0, tone(stone, 0.3)], [1, tone(stone, -0.3)]], w / 2 - 24, 0, w / 2 + 24, 0), ...ink(stone, sw) }));
  s.add(rect(w / 2 - 28, shrineTop, 56, 10, { fill: '#c0574a', ...ink('#c0574a', sw) }));
  s.add(path(`M${n(w / 2 - 8)} ${n(top)}V${n(shrineTop + 24)}H${n(w / 2 + 8)}V${n(top)}Z`, { fill: '#3a2418' }));
  return s.text();
}

export const desertProps = {
  cactus1: [96, 139, () =>
    cactus(96, 139, [
      { d: 'M48 132V22', spines: spinesAlong(48, 30, 128, 16) },
      { d: 'M48 84H24Q18 84 18 76V46', w: 18, spines: [[18, 56], [18, 68]] },
      { d: 'M48 66H74Q80 66 80 58V36', w: 18, spines: [[80, 44], [80, 56]] },
    ], 26)],
  cactus2: [71, 135, () =>
    cactus(71, 135, [
      { d: 'M40 128V20', spines: spinesAlong(40, 28, 124, 15) },
      { d: 'M40 90H22Q16 90 16 82V56', w: 16, spines: [[16, 64], [16, 76]] },
    ], 24)],
  cactus3: [68, 133, () =>
    cactus(68, 133, [
      { d: 'M34 126V30', spines: spinesAlong(34, 40, 122, 14) },
      { d: 'M34 98H52Q56 98 56 92V74', w: 13, spines: [[56, 82]] },
      { d: 'M34 76H16Q12 76 12 70V58', w: 12, spines: [[12, 64]] },
    ], 30, flower(34, 24, 9) + flower(56, 70, 5.5))],
  pyramid: [204, 200, () => pyramid(204, 200)],
  pyramidMayan: [204, 148, () => stepped(204, 148)],
};
