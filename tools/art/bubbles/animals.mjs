// Animal bubbles for the children's look: five friendly faces, each a different animal so
// they differ by outline as well as colour (a chick's tuft and beak, a frog's eye bumps, a
// pig's ears and snout, a penguin's face mask, a fox's tall ears). The body colour is the
// colour of the bubble's index.
import { Svg, blob, circle, curve, ellipse, n, path, poly, tone } from '../svg.mjs';

const INK = '#2a1838';

/** Shaded fill for a body part: light upper left, deeper lower right. */
function bodyFill(s, color, cx, cy, r) {
  return s.radial(
    [[0, tone(color, 0.45)], [0.45, tone(color, 0.08)], [0.85, color], [1, tone(color, -0.28)]],
    cx - r * 0.35, cy - r * 0.4, r * 1.45,
  );
}

const outline = (color) => ({ stroke: tone(color, -0.62), 'stroke-width': 4, 'stroke-linejoin': 'round' });

/** Glossy eyes with two catch lights each. */
function eyes(s, xl, xr, y, rx = 7, ry = 9) {
  let out = '';
  for (const x of [xl, xr]) {
    out += ellipse(x, y, rx, ry, { fill: INK });
    out += circle(x - rx * 0.32, y - ry * 0.38, rx * 0.42, { fill: '#fff' });
    out += circle(x + rx * 0.3, y + ry * 0.35, rx * 0.2, { fill: '#fff', 'fill-opacity': 0.85 });
  }
  return out;
}

function cheeks(xl, xr, y, rx = 8, ry = 5) {
  return (
    ellipse(xl, y, rx, ry, { fill: '#ff5f8f', 'fill-opacity': 0.45 }) +
    ellipse(xr, y, rx, ry, { fill: '#ff5f8f', 'fill-opacity': 0.45 })
  );
}

/** A soft gloss on the upper left of a round head. */
function gloss(s, cx, cy, rx, ry, rotate = -30) {
  const g = s.linear([[0, '#fff', 0.7], [1, '#fff', 0]], cx, cy - ry, cx, cy + ry);
  return ellipse(0, 0, rx, ry, { fill: g, transform: `translate(${n(cx)} ${n(cy)}) rotate(${rotate})` });
}

const smile = (x1, x2, y, depth, color, width = 3.2) =>
  path(`M${n(x1)} ${n(y)}Q${n((x1 + x2) / 2)} ${n(y + depth)} ${n(x2)} ${n(y)}`, {
    fill: 'none',
    stroke: color,
    'stroke-width': width,
    'stroke-linecap': 'round',
  });

export function chick(color) {
  const s = new Svg(128, 128);
  const head = bodyFill(s, color, 64, 70, 52);
  // Three tuft feathers on top, behind the head.
  const tuft = [
    blob([[58, 24], [50, 8], [56, 4], [64, 20]], 1),
    blob([[62, 22], [64, 2], [70, 4], [68, 22]], 1),
    blob([[66, 22], [78, 6], [82, 11], [72, 26]], 1),
  ].join('');
  s.add(path(tuft, { fill: tone(color, 0.1), ...outline(color), 'stroke-width': 3.5 }));
  s.add(circle(64, 70, 52, { fill: head, ...outline(color) }));
  s.add(gloss(s, 42, 42, 18, 10));
  // Little wings peeking out at the sides.
  s.add(path(blob([[16, 82], [10, 96], [24, 104], [26, 88]]), { fill: tone(color, -0.08), ...outline(color), 'stroke-width': 3 }));
  s.add(path(blob([[112, 82], [118, 96], [104, 104], [102, 88]]), { fill: tone(color, -0.08), ...outline(color), 'stroke-width': 3 }));
  s.add(eyes(s, 46, 82, 64));
  s.add(cheeks(34, 94, 84));
  // Beak: upper and lower halves.
  const beak = '#ff8a1f';
  s.add(path(poly([[52, 80], [76, 80], [64, 92]]), { fill: tone(beak, -0.15), stroke: tone(beak, -0.55), 'stroke-width': 3, 'stroke-linejoin': 'round' }));
  s.add(path(poly([[50, 80], [78, 80], [64, 72]]), { fill: tone(beak, 0.2), stroke: tone(beak, -0.55), 'stroke-width': 3, 'stroke-linejoin': 'round' }));
  return s.text();
}

export function frog(color) {
  const s = new Svg(128, 128);
  const head = bodyFill(s, color, 64, 78, 56);
  const o = outline(color);
  // Eye bumps behind the face.
  for (const x of [36, 92]) s.add(circle(x, 36, 22, { fill: bodyFill(s, color, x, 36, 22), ...o }));
  s.add(ellipse(64, 78, 58, 44, { fill: head, ...o }));
  // Cover the seam between bumps and face.
  s.add(ellipse(64, 62, 44, 16, { fill: tone(color, 0.18) }));
  s.add(gloss(s, 36, 60, 14, 7, -20));
  for (const x of [36, 92]) {
    s.add(circle(x, 36, 15, { fill: '#fff', stroke: tone(color, -0.5), 'stroke-width': 2 }));
    s.add(circle(x + 2, 38, 8.5, { fill: INK }));
    s.add(circle(x - 1, 34, 3.4, { fill: '#fff' }));
  }
  s.add(cheeks(26, 102, 86, 9, 6));
  s.add(circle(58, 72, 2.2, { fill: tone(color, -0.6) }), circle(70, 72, 2.2, { fill: tone(color, -0.6) }));
  // Wide grin with a hint of tongue.
  s.add(path(`M38 86Q64 112 90 86Q64 98 38 86Z`, { fill: '#c2304d', stroke: tone(color, -0.65), 'stroke-width': 3.2, 'stroke-linejoin': 'round' }));
  s.add(ellipse(66, 97, 8, 3.5, { fill: '#ff8fa8' }));
  return s.text();
}

export function pig(color) {
  const s = new Svg(128, 128);
  const head = bodyFill(s, color, 64, 70, 52);
  const o = outline(color);
  const inner = tone(color, -0.22);
  // Ears folding forward at the top corners.
  s.add(path(blob([[18, 42], [10, 8], [48, 24]], 0.4), { fill: tone(color, 0.05), ...o }));
  s.add(path(blob([[110, 42], [118, 8], [80, 24]], 0.4), { fill: tone(color, 0.05), ...o }));
  s.add(circle(64, 70, 52, { fill: head, ...o }));
  s.add(path(blob([[22, 36], [18, 16], [40, 26]], 0.4), { fill: inner }));
  s.add(path(blob([[106, 36], [110, 16], [88, 26]], 0.4), { fill: inner }));
  s.add(gloss(s, 42, 44, 16, 9));
  s.add(eyes(s, 44, 84, 60, 6.5, 8.5));
  s.add(cheeks(30, 98, 82));
  // Snout.
  const snout = s.radial([[0, tone(color, 0.5)], [1, tone(color, 0.05)]], 58, 76, 26);
  s.add(ellipse(64, 84, 21, 15, { fill: snout, stroke: tone(color, -0.5), 'stroke-width': 3.2 }));
  s.add(ellipse(56.5, 84, 3.6, 5.5, { fill: tone(color, -0.6) }), ellipse(71.5, 84, 3.6, 5.5, { fill: tone(color, -0.6) }));
  s.add(smile(54, 74, 106, 6, tone(color, -0.62), 3));
  return s.text();
}

export function penguin(color) {
  const s = new Svg(128, 128);
  const head = bodyFill(s, color, 64, 66, 56);
  const o = outline(color);
  s.add(circle(64, 66, 56, { fill: head, ...o }));
  // Face mask: two lobes meeting under the beak.
  const maskFill = s.linear([[0, '#ffffff'], [1, tone(color, 0.72)]], 40, 50, 90, 120);
  s.add(
    path(
      `M64 58C56 40 22 40 22 72C22 100 46 116 64 116C82 116 106 100 106 72C106 40 72 40 64 58Z`,
      { fill: maskFill, stroke: tone(color, -0.35), 'stroke-width': 2 },
    ),
  );
  s.add(gloss(s, 38, 28, 16, 8, -22));
  s.add(eyes(s, 46, 82, 72, 6.5, 8.5));
  s.add(cheeks(32, 96, 92, 7, 4.5));
  const beak = '#ffa31a';
  s.add(path(poly([[54, 86], [74, 86], [64, 100]]), { fill: beak, stroke: tone(beak, -0.55), 'stroke-width': 3, 'stroke-linejoin': 'round' }));
  s.add(path(poly([[56, 87], [72, 87], [64, 91]]), { fill: tone(beak, 0.45) }));
  // A small feather tuft on top.
  s.add(path(curve([[58, 12], [62, 4], [70, 6]]), { fill: 'none', stroke: tone(color, -0.62), 'stroke-width': 3.5, 'stroke-linecap': 'round' }));
  return s.text();
}

export function fox(color) {
  const s = new Svg(128, 128);
  const o = outline(color);
  const cream = '#fff4ea';
  // Tall ears with dark tips and light insides.
  for (const side of [-1, 1]) {
    const x = 64 + side * 34;
    const ear = [[x - side * 20, 50], [x + side * 6, 2], [x + side * 20, 54]];
    s.add(path(poly(ear), { fill: bodyFill(s, color, x, 30, 30), ...o }));
    s.add(path(poly([[x - side * 10, 46], [x + side * 5, 16], [x + side * 13, 48]]), { fill: '#ffd9c8' }));
  }
  // Head: wide at the cheeks, narrowing to the chin.
  const headPath = `M64 22C94 22 112 40 114 70L122 84C104 102 86 116 64 118C42 116 24 102 6 84L14 70C16 40 34 22 64 22Z`;
  s.add(path(headPath, { fill: bodyFill(s, color, 64, 68, 58), ...o }));
  // Cream cheeks and muzzle.
  const cheeksPath = `M14 80C30 76 46 80 64 94C82 80 98 76 114 80C100 102 84 114 64 116C44 114 28 102 14 80Z`;
  s.add(path(cheeksPath, { fill: cream, stroke: tone(color, -0.3), 'stroke-width': 2 }));
  s.add(gloss(s, 44, 38, 16, 8, -18));
  s.add(eyes(s, 44, 84, 66, 6.5, 8.5));
  s.add(cheeks(28, 100, 88, 7, 4.5));
  s.add(ellipse(64, 94, 7.5, 5.5, { fill: INK }));
  s.add(circle(61.5, 92.5, 2, { fill: '#fff', 'fill-opacity': 0.8 }));
  s.add(path(`M58 104Q64 108 70 104`, { fill: 'none', stroke: INK, 'stroke-width': 2.6, 'stroke-linecap': 'round' }));
  return s.text();
}

/** The animals in colour-index order of the Animals look. */
export const animalsInOrder = [chick, frog, pig, penguin, fox];
