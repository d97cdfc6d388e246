// Houses of the world map: cottages of the meadow, a timbered house of the autumn woods, a
// snowed-in hut, and the village houses of the night world with their lit windows.
import { Svg, circle, ellipse, n, path, poly, rect, roundRect, tone } from '../svg.mjs';
import { SNOW, SNOW_SHADE, contact, ink } from './common.mjs';

/** A window: glass (day) or warm light (night), with frame and cross bars. */
function windowAt(s, x, y, w, h, { lit, frame, sw, round }) {
  const glass = lit
    ? s.linear([[0, '#fff6b8'], [1, '#ffb63a']], 0, y, 0, y + h)
    : s.linear([[0, '#dff4ff'], [1, '#7ac2ef']], x, y, x + w, y + h);
  const shape = round ? `M${n(x)} ${n(y + h)}V${n(y + w / 2)}A${n(w / 2)} ${n(w / 2)} 0 0 1 ${n(x + w)} ${n(y + w / 2)}V${n(y + h)}Z` : roundRect(x, y, w, h, 1.5);
  let out = '';
  if (lit) {
    const g = s.blur(Math.max(2, w * 0.25));
    out += rect(x - w * 0.25, y - h * 0.2, w * 1.5, h * 1.4, { fill: '#ffd36b', 'fill-opacity': 0.55, filter: g });
  }
  out += path(shape, { fill: glass, ...ink(frame, sw) });
  out += path(`M${n(x + w / 2)} ${n(y + (round ? w * 0.1 : 0))}V${n(y + h)}M${n(x)} ${n(y + h * 0.55)}H${n(x + w)}`, { stroke: frame, 'stroke-width': sw * 0.8 });
  if (!lit) out += path(poly([[x + w * 0.12, y + h * 0.45], [x + w * 0.4, y + h * 0.1], [x + w * 0.46, y + h * 0.1], [x + w * 0.18, y + h * 0.5]]), { fill: '#fff', 'fill-opacity': 0.7 });
  // Sill.
  out += rect(x - sw, y + h - 0.5, w + 2 * sw, sw * 1.4, { fill: tone(frame, 0.2), ...ink(frame, sw * 0.5) });
  return out;
}

function door(s, x, y, w, h, color, sw) {
  const fill = s.linear([[0, tone(color, 0.25)], [1, tone(color, -0.2)]], x, 0, x + w, 0);
  return (
    path(`M${n(x)} ${n(y + h)}V${n(y + w / 2)}A${n(w / 2)} ${n(w / 2)} 0 0 1 ${n(x + w)} ${n(y + w / 2)}V${n(y + h)}Z`, { fill, ...ink(color, sw) }) +
    path(`M${n(x + w / 3)} ${n(y + w * 0.35)}V${n(y + h - 2)}M${n(x + (2 * w) / 3)} ${n(y + w * 0.35)}V${n(y + h - 2)}`, { stroke: tone(color, -0.35), 'stroke-width': sw * 0.5 }) +
    circle(x + w * 0.78, y + h * 0.6, Math.max(1.2, w * 0.07), { fill: '#ffd23a', stroke: tone('#ffd23a', -0.5), 'stroke-width': 0.8 })
  );
}

/** Shingle rows inside a roof outline. */
function shingles(s, outline, color, y0, y1, step, sw) {
  const clip = s.clip(outline);
  let d = '';
  for (let y = y0 + step; y < y1; y += step) d += `M-10 ${n(y)}H400`;
  let dots = '';
  let row = 0;
  for (let y = y0 + step; y < y1; y += step, row++) {
    for (let x = (row % 2) * step * 0.8; x < 400; x += step * 1.6) dots += `M${n(x)} ${n(y)}v${n(-step * 0.55)}`;
  }
  return `<g clip-path="${clip}">${path(d + dots, { stroke: tone(color, -0.3), 'stroke-width': sw * 0.55, 'stroke-opacity': 0.7 })}</g>`;
}

/**
 * A house seen from the front. Options: walls (x0, x1, wallTop), roof kind 'gable'
 * (a point at cx) or 'hip' (a flat ridge from rx0 to rx1), colours, windows and extras.
 */
function house(w, h, o) {
  const s = new Svg(w, h);
  const sw = o.sw ?? Math.max(1.5, Math.min(3, h / 70));
  const base = h - 3;
  const { x0, x1, wallTop, roofTop } = o;
  const cx = (x0 + x1) / 2;
  const ov = o.overhang ?? (x1 - x0) * 0.08;
  s.add(contact(s, cx, base, (x1 - x0) * 0.62, 4));

  // Chimney behind the roof.
  if (o.chimney) {
    const [chx, chw, chTop] = o.chimney;
    const brick = o.chimneyColor ?? '#c7634a';
    s.add(rect(chx, chTop, chw, wallTop - chTop, { fill: s.linear([[0, tone(brick, 0.2)], [1, tone(brick, -0.25)]], chx, 0, chx + chw, 0), ...ink(brick, sw) }));
    s.add(rect(chx - 2, chTop - 3, chw + 4, 6, { fill: tone(brick, -0.1), ...ink(brick, sw) }));
    if (o.smoke) s.add(circle(chx + chw / 2 + 3, chTop - 10, 5, { fill: '#fff', 'fill-opacity': 0.5 }), circle(chx + chw / 2 + 9, chTop - 20, 7, { fill: '#fff', 'fill-opacity': 0.35 }));
  }

  // Walls with a left-lit gradient and a shade under the eaves.
  const wallFill = s.linear([[0, tone(o.wall, 0.25)], [0.6, o.wall], [1, tone(o.wall, -0.2)]], x0, 0, x1, 0);
  s.add(rect(x0, wallTop, x1 - x0, base - wallTop, { fill: wallFill, ...ink(o.wall, sw) }));
  if (o.timber) {
    const t = tone(o.wall, -0.55);
    s.add(path(`M${n(x0)} ${n((wallTop + base) / 2)}H${n(x1)}M${n(x0 + (x1 - x0) * 0.33)} ${n(wallTop)}V${n(base)}M${n(x0 + (x1 - x0) * 0.67)} ${n(wallTop)}V${n(base)}M${n(x0)} ${n(wallTop)}L${n(x0 + (x1 - x0) * 0.33)} ${n((wallTop + base) / 2)}M${n(x1)} ${n(wallTop)}L${n(x0 + (x1 - x0) * 0.67)} ${n((wallTop + base) / 2)}`, { stroke: t, 'stroke-width': sw * 1.6 }));
  }
  if (o.planks) {
    let d = '';
    for (let y = wallTop + o.planks; y < base; y += o.planks) d += `M${n(x0 + 1)} ${n(y)}H${n(x1 - 1)}`;
    s.add(path(d, { stroke: tone(o.wall, -0.25), 'stroke-width': sw * 0.6 }));
  }
  s.add(rect(x0 + sw / 2, wallTop + sw / 2, x1 - x0 - sw, (base - wallTop) * 0.12, { fill: '#000', 'fill-opacity': 0.14 }));
  // Stone foot.
  s.add(rect(x0 - 1, base - Math.max(4, (base - wallTop) * 0.08), x1 - x0 + 2, Math.max(4, (base - wallTop) * 0.08), { fill: o.foot ?? '#9a8fb0', ...ink(o.foot ?? '#9a8fb0', sw * 0.8) }));

  for (const win of o.windows ?? []) s.add(windowAt(s, win[0], win[1], win[2], win[3], { lit: o.lit, frame: o.frame ?? '#ffffff', sw, round: win[4] }));
  if (o.door) s.add(door(s, o.door[0], o.door[1], o.door[2], base - o.door[1], o.doorColor ?? '#a0522d', sw));

  // Roof.
  const roofPts =
    o.roof === 'hip'
      ? [[x0 - ov, wallTop + 2], [o.rx0, roofTop], [o.rx1, roofTop], [x1 + ov, wallTop + 2]]
      : [[x0 - ov, wallTop + 2], [cx, roofTop], [x1 + ov, wallTop + 2]];
  const roofD = poly(roofPts);
  const roofFill = s.linear([[0, tone(o.roofColor, 0.3)], [0.5, o.roofColor], [0.5, tone(o.roofColor, -0.12)], [1, tone(o.roofColor, -0.3)]], x0 - ov, 0, x1 + ov, 0);
  s.add(path(roofD, { fill: roofFill, ...ink(o.roofColor, sw) }));
  s.add(shingles(s, roofD, o.roofColor, roofTop, wallTop, Math.max(6, (wallTop - roofTop) / 5), sw));
  // Eave board.
  s.add(path(`M${n(x0 - ov)} ${n(wallTop + 2)}H${n(x1 + ov)}`, { stroke: tone(o.roofColor, -0.55), 'stroke-width': sw * 2, 'stroke-linecap': 'round' }));
  // Lit ridge line on the left slope.
  s.add(path(`M${n(roofPts[0][0] + 4)} ${n(roofPts[0][1] - 3)}L${n(roofPts[1][0])} ${n(roofPts[1][1] + 3)}`, { stroke: tone(o.roofColor, 0.5), 'stroke-width': sw, 'stroke-linecap': 'round', 'stroke-opacity': 0.8 }));
  if (o.gableWindow) {
    const [gx, gy, gr] = o.gableWindow;
    const g = o.lit ? s.radial([[0, '#fff6b8'], [1, '#ffb63a']], gx, gy, gr) : s.linear([[0, '#dff4ff'], [1, '#7ac2ef']], gx - gr, gy - gr, gx + gr, gy + gr);
    s.add(circle(gx, gy, gr, { fill: g, ...ink(o.frame ?? '#ffffff', sw), stroke: tone(o.roofColor, -0.55) }));
    s.add(path(`M${n(gx - gr)} ${n(gy)}H${n(gx + gr)}M${n(gx)} ${n(gy - gr)}V${n(gy + gr)}`, { stroke: tone(o.roofColor, -0.55), 'stroke-width': sw * 0.7 }));
  }
  if (o.snow) {
    const t = Math.max(5, (wallTop - roofTop) * 0.22);
    const sp = roofPts;
    const under = sp.map(([x, y], i) => [x, y + (i === 0 || i === sp.length - 1 ? t * 0.8 : t)]).reverse();
    const snowD = poly([...sp.map(([x, y]) => [x, y - sw * 0.6]), ...under]);
    s.add(path(snowD, { fill: SNOW, stroke: SNOW_SHADE, 'stroke-width': sw * 0.8, 'stroke-linejoin': 'round' }));
    let ice = '';
    for (let x = x0; x < x1; x += (x1 - x0) / 5) ice += `M${n(x)} ${n(wallTop + 3)}l${n(2)} ${n(6)}l${n(2)} ${n(-6)}Z`;
    s.add(path(ice, { fill: '#dff4ff', stroke: SNOW_SHADE, 'stroke-width': 0.8 }));
  }
  for (const extra of o.extras ?? []) s.add(extra);
  return s.text();
}

export const houseProps = {
  // Meadow: a two-storey cottage with a red gable and a round attic window.
  house1: [204, 220, () =>
    house(204, 220, {
      x0: 34, x1: 170, wallTop: 118, roofTop: 20, wall: '#fff0d2', roofColor: '#e8493f', overhang: 20,
      chimney: [128, 18, 44], smoke: true, gableWindow: [102, 84, 14],
      windows: [[46, 136, 28, 30], [130, 136, 28, 30]], door: [86, 146, 32], foot: '#b7a99a',
      extras: [ellipse(60, 212, 16, 6, { fill: '#45c552', stroke: '#1f6b2a', 'stroke-width': 2 }), ellipse(150, 212, 16, 6, { fill: '#45c552', stroke: '#1f6b2a', 'stroke-width': 2 })],
    })],
  houseSmall1: [76, 50, () =>
    house(76, 50, { x0: 12, x1: 64, wallTop: 26, roofTop: 4, roof: 'hip', rx0: 22, rx1: 54, wall: '#fff0d2', roofColor: '#e8493f', overhang: 7, windows: [[46, 31, 11, 9]], door: [20, 30, 11], sw: 1.6 })],
  // Autumn: a tall timbered house with a steep brown roof.
  houseAlt1: [165, 220, () =>
    house(165, 220, {
      x0: 26, x1: 139, wallTop: 100, roofTop: 6, wall: '#f6deb4', roofColor: '#b8502a', overhang: 18, timber: true,
      chimney: [104, 16, 30], chimneyColor: '#9a5a3c', gableWindow: [82.5, 66, 12],
      windows: [[38, 120, 24, 26], [103, 120, 24, 26]], door: [70, 150, 25], doorColor: '#7a3e1c',
    })],
  // Snow: a little hut with a snow-laden roof and a warm window.
  houseSmallAlt1: [76, 50, () =>
    house(76, 50, { x0: 12, x1: 64, wallTop: 26, roofTop: 5, roof: 'hip', rx0: 24, rx1: 52, wall: '#8fa9d6', planks: 5, roofColor: '#5d6fa8', overhang: 7, windows: [[43, 30, 12, 9]], door: [20, 30, 11], lit: true, snow: true, sw: 1.6, frame: '#e9f3ff' })],
  // Night village: violet walls, slate roofs, glowing windows.
  house2: [220, 170, () =>
    house(220, 170, {
      x0: 26, x1: 194, wallTop: 84, roofTop: 14, roof: 'hip', rx0: 60, rx1: 160, wall: '#8e86c9', roofColor: '#4a4f8f', overhang: 18,
      chimney: [150, 18, 22], chimneyColor: '#7a6f9e', lit: true, frame: '#3b355f', foot: '#6a6390',
      windows: [[40, 104, 28, 28], [146, 104, 28, 28], [78, 104, 18, 22]], door: [100, 112, 30], doorColor: '#6b3f2a',
    })],
  houseAlt2: [220, 198, () =>
    house(220, 198, {
      x0: 44, x1: 176, wallTop: 104, roofTop: 8, wall: '#9b90d4', roofColor: '#43477f', overhang: 22, planks: 12,
      chimney: [140, 18, 34], chimneyColor: '#7a6f9e', gableWindow: [110, 70, 13], lit: true, frame: '#3b355f', foot: '#6a6390',
      windows: [[58, 122, 26, 28], [136, 122, 26, 28]], door: [96, 136, 28], doorColor: '#6b3f2a',
      extras: [rect(176, 150, 38, 45, { fill: '#7f76b8', stroke: '#2c2850', 'stroke-width': 2.5 }), path(poly([[172, 152], [195, 128], [218, 152]]), { fill: '#43477f', stroke: '#23264f', 'stroke-width': 2.5, 'stroke-linejoin': 'round' })],
    })],
  houseSmall2: [76, 70, () =>
    house(76, 70, { x0: 14, x1: 62, wallTop: 36, roofTop: 4, wall: '#8e86c9', roofColor: '#4a4f8f', overhang: 8, lit: true, frame: '#3b355f', windows: [[21, 43, 13, 12]], door: [41, 44, 13], doorColor: '#6b3f2a', foot: '#6a6390', sw: 1.8 })],
};


