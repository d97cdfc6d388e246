// Bushes, the full moon of the night world and a wrought-iron fence between stone posts.
import { Svg, circle, n, path, rect, tone } from '../svg.mjs';
import { contact } from './common.mjs';

/** A bush of overlapping leaf clumps on a flat bottom, with optional berries. */
function bush(w, h, leaf, { berries, tall } = {}) {
  const s = new Svg(w, h);
  const sw = Math.max(1.6, Math.min(2.8, h / 22));
  const base = h - 3;
  const m = sw + 1;
  s.add(contact(s, w / 2, base, w * 0.46, 3));
  const circles = tall
    ? [[w * 0.5, h * 0.34, w * 0.38], [w * 0.32, h * 0.58, w * 0.3], [w * 0.68, h * 0.56, w * 0.3], [w * 0.5, h * 0.68, w * 0.34]]
    : [[w * 0.24, h * 0.6, h * 0.34], [w * 0.44, h * 0.42, h * 0.4], [w * 0.64, h * 0.46, h * 0.38], [w * 0.8, h * 0.62, h * 0.3], [w * 0.5, h * 0.7, h * 0.3]];
  const fitted = circles.map(([x, y, r]) => {
    const rr = Math.min(r, x - m, w - m - x, y - m);
    return [x, Math.min(y, base - rr * 0.55), rr];
  });
  const outline = tone(leaf, -0.62);
  const clipD = `${fitted.map(([x, y, r]) => `M${n(x - r)} ${n(y)}a${n(r)} ${n(r)} 0 1 0 ${n(2 * r)} 0a${n(r)} ${n(r)} 0 1 0 ${n(-2 * r)} 0Z`).join('')}`;
  const flat = s.clip(`M0 0H${w}V${n(base)}H0Z`);
  const fill = s.linear([[0, tone(leaf, 0.35)], [0.55, leaf], [1, tone(leaf, -0.3)]], 0, 0, w, h);
  const inner = s.clip(clipD);
  let g = `<g clip-path="${flat}">`;
  g += fitted.map(([x, y, r]) => circle(x, y, r, { fill: outline, stroke: outline, 'stroke-width': sw * 2 })).join('');
  g += fitted.map(([x, y, r]) => circle(x, y, r, { fill })).join('');
  g += `<g clip-path="${inner}">`;
  g += fitted.map(([x, y, r]) => circle(x + r * 0.35, y + r * 0.5, r * 0.7, { fill: tone(leaf, -0.22), 'fill-opacity': 0.55 })).join('');
  g += fitted.slice(0, 3).map(([x, y, r]) => circle(x - r * 0.3, y - r * 0.35, r * 0.38, { fill: tone(leaf, 0.42), 'fill-opacity': 0.7 })).join('');
  g += '</g>';
  g += path(`M${n(m)} ${n(base - sw / 2)}H${n(w - m)}`, { stroke: outline, 'stroke-width': sw });
  g += '</g>';
  s.add(g);
  if (berries) {
    for (const [x, y] of berries) s.add(circle(x, y, 3.4, { fill: '#ff4d5e', stroke: '#8a1020', 'stroke-width': 1.2 }), circle(x - 1, y - 1.2, 1, { fill: '#fff' }));
  }
  return s.text();
}

function moon(w, h) {
  const s = new Svg(w, h);
  const c = w / 2;
  const glow = s.radial([[0, '#fff7d6', 0.7], [0.6, '#fff1b0', 0.25], [1, '#fff1b0', 0]], c, c, c);
  s.add(circle(c, c, c, { fill: glow }));
  const body = s.radial([[0, '#fffdf0'], [0.65, '#fff0b8'], [1, '#f0cf72']], c - 9, c - 10, 36);
  s.add(circle(c, c, 29, { fill: body, stroke: '#c9a24a', 'stroke-width': 2.4 }));
  const crater = (x, y, r) => circle(x, y, r, { fill: '#efd68a', stroke: '#dcb95e', 'stroke-width': 1.2 });
  s.add(crater(c + 8, c - 9, 6), crater(c - 10, c + 6, 7.5), crater(c + 12, c + 12, 4), crater(c - 4, c - 15, 3));
  s.add(path(`M${n(c - 20)} ${n(c - 8)}A22 22 0 0 1 ${n(c - 4)} ${n(c - 22)}`, { fill: 'none', stroke: '#fff', 'stroke-width': 3, 'stroke-linecap': 'round', 'stroke-opacity': 0.85 }));
  return s.text();
}

function fence(w, h) {
  const s = new Svg(w, h);
  const base = h - 3;
  const iron = '#2c2f52';
  const hi = '#7d84c9';
  s.add(contact(s, w / 2, base, w * 0.5, 3));
  // Rails and bars with spear tips.
  let bars = '';
  let tips = '';
  for (let x = 30; x <= 90; x += 12) {
    const top = 24 + Math.abs(x - 60) * 0.35;
    bars += `M${x} ${base}V${n(top)}`;
    tips += `M${x - 5} ${n(top + 2)}L${x} ${n(top - 9)}L${x + 5} ${n(top + 2)}L${x} ${n(top - 1)}Z`;
  }
  const rails = `M20 48H100M20 ${base - 14}H100`;
  const curls = `M36 48q6-12 12 0M60 48q6-12 12 0M48 48q6 12 12 0M72 48q6 12 12 0`;
  s.add(path(bars + rails + curls, { fill: 'none', stroke: '#14152c', 'stroke-width': 6, 'stroke-linecap': 'round' }));
  s.add(path(tips, { fill: '#14152c', stroke: '#14152c', 'stroke-width': 3, 'stroke-linejoin': 'round' }));
  s.add(path(bars + rails + curls, { fill: 'none', stroke: iron, 'stroke-width': 3.2, 'stroke-linecap': 'round' }));
  s.add(path(tips, { fill: iron }));
  s.add(path(bars.replace(/M(\d+)/g, (_, x) => `M${Number(x) - 0.8}`), { fill: 'none', stroke: hi, 'stroke-width': 1, 'stroke-opacity': 0.7 }));
  // Stone posts with caps.
  for (const px of [2, 98]) {
    const fill = s.linear([[0, '#b9b3d9'], [0.55, '#8e87bd'], [1, '#5d5790']], px, 0, px + 20, 0);
    s.add(rect(px, 20, 20, base - 20, { fill, stroke: '#2a2650', 'stroke-width': 2.4 }));
    s.add(path(`M${px} 52H${px + 20}M${px} 84H${px + 20}M${px + 10} 20V52M${px + 6} 52V84M${px + 14} 84V${base}`, { stroke: '#5d5790', 'stroke-width': 1.4 }));
    s.add(rect(px - 2, 12, 24, 9, { fill: '#c9c3e8', stroke: '#2a2650', 'stroke-width': 2.4 }));
    s.add(circle(px + 10, 7, 5, { fill: '#c9c3e8', stroke: '#2a2650', 'stroke-width': 2.2 }));
  }
  return s.text();
}

export const miscProps = {
  bush1: [120, 60, () => bush(120, 60, '#45c552')],
  bushAlt2: [45, 55, () => bush(45, 55, '#2fae55', { tall: true, berries: [[15, 24], [30, 30], [22, 40], [33, 16]] })],
  bushOrange1: [124, 59, () => bush(124, 59, '#ff9a2e')],
  moonFull: [84, 84, () => moon(84, 84)],
  fenceIron: [120, 121, () => fence(120, 121)],
};
