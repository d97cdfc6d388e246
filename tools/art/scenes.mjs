// The play scenes, one 720 × 720 picture per look, drawn over the play background gradient.
// The play view draws the square as wide as the window (or 0.62 of its height), centred, with
// its top edge at 0.3·H − 0.6·side: on a landscape window only the lower 60 % shows, with the
// board panel over the middle third, and its bottom edge lands near the shooter. So each scene
// keeps its detail on the left and right thirds and below row 280, leaves the middle calm,
// and fades out toward the bottom edge (and at the very top, which only portrait windows see)
// so it melts into the gradient.
import { Svg, blob, circle, curve, ellipse, group, mix, n, path, poly, rect, seeded, tone, twinkle } from './svg.mjs';

const S = 720;

/** Mask that fades the picture in from the top and out toward the bottom. */
function fadeMask(s, topEnd = 120, bottomStart = 600) {
  const g = s.linear(
    [[0, '#fff', 0], [topEnd / S, '#fff', 1], [bottomStart / S, '#fff', 1], [1, '#fff', 0]],
    0, 0, 0, S,
  );
  return s.mask(rect(0, 0, S, S, { fill: g }));
}

/** An upright crystal prism standing on (x, base), leaning by `lean` degrees. */
function crystal(s, x, base, w, h, lean, color, opacity = 1) {
  const tip = w * 0.75;
  const hw = w / 2;
  const left = poly([[-hw, 0], [-hw, -h], [0, -h - tip], [0, 0]]);
  const right = poly([[0, 0], [0, -h - tip], [hw, -h], [hw, 0]]);
  const faceL = s.linear([[0, tone(color, 0.55)], [1, tone(color, 0.05)]], -hw, -h, 0, 0);
  const faceR = s.linear([[0, tone(color, -0.1)], [1, tone(color, -0.5)]], 0, -h, hw, 0);
  const glowId = s.linear([[0, '#fff', 0.7], [1, '#fff', 0]], 0, -h - tip, 0, -h * 0.3);
  return group(
    { transform: `translate(${n(x)} ${n(base)}) rotate(${n(lean)})`, opacity: opacity === 1 ? undefined : opacity },
    path(left, { fill: faceL }),
    path(right, { fill: faceR }),
    path(poly([[-hw, -h], [0, -h - tip], [0, -h + tip * 0.35]]), { fill: tone(color, 0.7), 'fill-opacity': 0.8 }),
    path(poly([[0, -h - tip], [hw, -h], [0, -h + tip * 0.35]]), { fill: tone(color, 0.15), 'fill-opacity': 0.8 }),
    path(`M${n(-hw * 0.55)} ${n(-h * 0.9)}V${n(-h * 0.15)}`, { stroke: glowId, 'stroke-width': w * 0.12, 'stroke-linecap': 'round' }),
    path(poly([[-hw, 0], [-hw, -h], [0, -h - tip], [hw, -h], [hw, 0]]), {
      fill: 'none',
      stroke: tone(color, -0.65),
      'stroke-width': 3,
      'stroke-linejoin': 'round',
    }),
  );
}

function sparkles(rand, count, box, color, sizes = [5, 12]) {
  let d = '';
  for (let i = 0; i < count; i++) {
    const x = box[0] + rand() * (box[2] - box[0]);
    const y = box[1] + rand() * (box[3] - box[1]);
    d += twinkle(x, y, sizes[0] + rand() * (sizes[1] - sizes[0]), 0.16);
  }
  return path(d, { fill: color });
}

/** Gems: a twilight valley of glowing crystal clusters on both sides. */
export function gemsScene() {
  const s = new Svg(S, S);
  const rand = seeded(7);
  const parts = [];

  // Light from above the board and a few bokeh discs.
  const halo = s.radial([[0, '#ff9cf0', 0.5], [0.5, '#b26bff', 0.18], [1, '#7a3cff', 0]], 360, 330, 330);
  parts.push(rect(0, 0, S, S, { fill: halo }));
  const bokeh = s.blur(3);
  let discs = '';
  for (let i = 0; i < 10; i++) {
    const x = rand() * S;
    const y = 150 + rand() * 330;
    discs += circle(x, y, 6 + rand() * 14, { fill: ['#ff9cf0', '#9fd8ff', '#ffe27a'][i % 3], 'fill-opacity': 0.1 + rand() * 0.12 });
  }
  parts.push(group({ filter: bokeh }, discs));
  parts.push(group({ 'fill-opacity': 0.7 }, sparkles(rand, 12, [10, 110, 710, 440], '#fff', [3, 7])));

  // Far ridge of crystal peaks, then a nearer hill line.
  const far = s.linear([[0, '#8b5cf0', 0.85], [1, '#4a22b8', 0.85]], 0, 420, 0, 560);
  parts.push(path(`M0 720V470L60 440L95 458L150 400L190 452L240 430L290 470L360 455L430 472L480 432L530 456L575 398L620 450L670 428L720 452V720Z`, { fill: far }));
  parts.push(path(`M150 400L168 452L190 452ZM575 398L560 452L620 450Z`, { fill: '#c7a6ff', 'fill-opacity': 0.35 }));
  const near = s.linear([[0, '#3d1a9e'], [1, '#230c66']], 0, 520, 0, 720);
  parts.push(path(`M0 720V540C120 505 220 525 300 545C380 565 470 520 560 520C630 520 690 535 720 545V720Z`, { fill: near }));
  parts.push(path(curve([[0, 541], [120, 506], [220, 526], [300, 546], [380, 566], [470, 521], [560, 521], [720, 546]]), { fill: 'none', stroke: '#a47bff', 'stroke-opacity': 0.55, 'stroke-width': 3 }));

  // A far row of dim crystal spikes along the ridge, then clusters framing the board. The
  // colours lean toward the background violet so the bubbles stay the brightest thing.
  const far2 = [[30, 560, 22, 70, -8], [62, 556, 16, 48, 10], [250, 548, 14, 40, -6], [470, 548, 14, 42, 8], [660, 558, 22, 74, 6], [694, 560, 16, 50, -12]];
  for (const [x, b, w, h, lean] of far2) parts.push(crystal(s, x, b, w, h, lean, '#7b4fe0', 0.75));
  const glowF = s.blur(22);
  parts.push(group({ filter: glowF }, ellipse(100, 560, 110, 60, { fill: '#ff6fd0', 'fill-opacity': 0.35 }), ellipse(625, 565, 110, 60, { fill: '#3aa0ff', 'fill-opacity': 0.35 })));
  const muted = (c) => mix(c, '#5b2bd1', 0.22);
  const left = [
    [42, 662, 34, 130, -14, '#ff6fd0'],
    [104, 668, 44, 170, 5, '#b86bff'],
    [166, 676, 30, 90, 22, '#3aa0ff'],
    [76, 690, 26, 70, -30, '#ffe27a'],
  ];
  const right = [
    [682, 662, 36, 140, 14, '#3aa0ff'],
    [618, 668, 46, 176, -5, '#38d1c0'],
    [556, 676, 30, 92, -22, '#ff6fd0'],
    [648, 690, 26, 70, 30, '#ffe27a'],
  ];
  for (const [x, b, w, h, lean, c] of [...left, ...right]) parts.push(crystal(s, x, b, w, h, lean, muted(c)));
  parts.push(group({ 'fill-opacity': 0.8 }, sparkles(rand, 4, [30, 470, 200, 600], '#fff', [4, 8]), sparkles(rand, 4, [520, 470, 690, 600], '#fff', [4, 8])));

  s.add(group({ mask: fadeMask(s, 90, 610) }, ...parts));
  return s.text();
}

function cloud(x, y, w, shade) {
  const h = w * 0.42;
  const body = blob(
    [[x - w / 2, y], [x - w * 0.38, y - h * 0.55], [x - w * 0.12, y - h * 0.8], [x + w * 0.1, y - h], [x + w * 0.33, y - h * 0.66], [x + w / 2, y - h * 0.1], [x + w * 0.2, y + h * 0.12], [x - w * 0.2, y + h * 0.12]],
    1,
  );
  return (
    path(body, { fill: shade, transform: 'translate(3 6)' }) +
    path(body, { fill: '#fff' }) +
    ellipse(x - w * 0.12, y - h * 0.5, w * 0.2, h * 0.22, { fill: '#fff', 'fill-opacity': 0.9 })
  );
}

function roundTreeSmall(x, y, r, leaf, trunk = '#8a5a34') {
  return (
    rect(x - r * 0.14, y - r * 0.9, r * 0.28, r * 0.95, { fill: trunk, stroke: tone(trunk, -0.5), 'stroke-width': 3 }) +
    circle(x, y - r * 1.35, r, { fill: leaf, stroke: tone(leaf, -0.55), 'stroke-width': 4 }) +
    circle(x - r * 0.35, y - r * 1.7, r * 0.35, { fill: tone(leaf, 0.35) })
  );
}

function flower(x, y, r, petal) {
  let d = '';
  for (let i = 0; i < 5; i++) {
    const a = (i * 2 * Math.PI) / 5 - Math.PI / 2;
    d += circle(x + Math.cos(a) * r, y + Math.sin(a) * r, r * 0.8, { fill: petal });
  }
  return path(`M${n(x)} ${n(y)}V${n(y + r * 4)}`, { stroke: '#2e9a3e', 'stroke-width': 3 }) + d + circle(x, y, r * 0.7, { fill: '#ffd23a' });
}

/** Animals: a sunny meadow with a rainbow, clouds and round trees on rolling hills. */
export function animalsScene() {
  const s = new Svg(S, S);
  const parts = [];

  // Sun with soft rays, upper left of what a landscape window shows.
  const sunGlow = s.radial([[0, '#fffbd1', 0.95], [0.3, '#fff3a0', 0.45], [1, '#fff3a0', 0]], 110, 330, 170);
  parts.push(circle(110, 330, 170, { fill: sunGlow }));
  let rays = '';
  for (let i = 0; i < 12; i++) {
    const a = (i * Math.PI) / 6 + 0.13;
    const a1 = a - 0.09;
    const a2 = a + 0.09;
    rays += poly([[110 + Math.cos(a1) * 62, 330 + Math.sin(a1) * 62], [110 + Math.cos(a) * 120, 330 + Math.sin(a) * 120], [110 + Math.cos(a2) * 62, 330 + Math.sin(a2) * 62]]);
  }
  parts.push(path(rays, { fill: '#fff6b0', 'fill-opacity': 0.55 }));
  const sun = s.radial([[0, '#fffbe0'], [0.6, '#ffe45c'], [1, '#ffc21a']], 95, 315, 60);
  parts.push(circle(110, 330, 48, { fill: sun, stroke: '#ffb000', 'stroke-width': 4 }));

  // A faint rainbow behind everything in the middle.
  const bands = ['#ff4d5e', '#ff9a2e', '#ffd23a', '#38d16b', '#3aa0ff', '#8f6bff'];
  const rainbowBlur = s.blur(2);
  parts.push(
    group({ filter: rainbowBlur, 'fill-opacity': 0.3 }, ...bands.map((c, i) => path(`M${120 + i * 14} 560A${240 - i * 14} ${240 - i * 14} 0 0 1 ${600 - i * 14} 560`, { fill: 'none', stroke: c, 'stroke-width': 14, 'stroke-opacity': 0.32 }))),
  );

  // Clouds at the sides and above the board.
  parts.push(cloud(600, 330, 150, '#bfe3ff'), cloud(250, 250, 110, '#bfe3ff'), cloud(520, 170, 90, '#cdeaff'), cloud(70, 470, 110, '#bfe3ff'), cloud(670, 450, 90, '#bfe3ff'));

  // Birds.
  parts.push(path(`M430 300q8-8 16 0q8-8 16 0M470 270q6-6 12 0q6-6 12 0`, { fill: 'none', stroke: '#2a5f9e', 'stroke-width': 3, 'stroke-linecap': 'round' }));

  // Rolling hills, far then near, lit from the left.
  const farHill = s.linear([[0, '#a6ec8a'], [1, '#5fc46a']], 0, 470, 0, 640);
  parts.push(path(`M0 720V520C90 470 190 480 260 520C330 560 400 500 480 490C570 480 650 500 720 530V720Z`, { fill: farHill, stroke: '#3f9e4f', 'stroke-width': 4 }));
  const nearHill = s.linear([[0, '#6fdc5a'], [1, '#2fa44a']], 0, 540, 0, 720);
  parts.push(path(`M0 720V580C80 548 170 556 250 590C320 620 420 600 470 590C560 570 650 560 720 590V720Z`, { fill: nearHill, stroke: '#2a8a40', 'stroke-width': 4 }));
  parts.push(path(curve([[20, 575], [90, 553], [170, 560]]), { fill: 'none', stroke: '#c8f7a8', 'stroke-width': 5, 'stroke-linecap': 'round', 'stroke-opacity': 0.8 }));

  // Round trees and a few flowers on the sides.
  parts.push(roundTreeSmall(60, 560, 38, '#43c25a'), roundTreeSmall(150, 520, 26, '#58d06a'), roundTreeSmall(640, 570, 40, '#43c25a'), roundTreeSmall(560, 505, 24, '#58d06a'));
  parts.push(flower(210, 612, 7, '#ff8fc8'), flower(110, 640, 8, '#fff'), flower(250, 650, 6, '#ff4d5e'), flower(520, 628, 7, '#fff'), flower(610, 650, 8, '#ff8fc8'), flower(690, 630, 6, '#ffd23a'));

  s.add(group({ mask: fadeMask(s, 100, 630) }, ...parts));
  return s.text();
}

/** Orbs: a still night with an aurora, a big moon and stone spires holding glowing orbs. */
export function orbsScene() {
  const s = new Svg(S, S);
  const rand = seeded(31);
  const parts = [];

  // Stars.
  let stars = '';
  for (let i = 0; i < 70; i++) {
    const x = rand() * S;
    const y = 20 + rand() * 470;
    stars += circle(x, y, 0.8 + rand() * 1.8, { fill: '#e8fbff', 'fill-opacity': 0.35 + rand() * 0.6 });
  }
  parts.push(stars, sparkles(rand, 9, [10, 60, 710, 420], '#dffaff', [5, 11]));

  // Aurora curtains.
  const aurora = s.blur(14);
  const a1 = s.linear([[0, '#38d1a0', 0], [0.5, '#38d1a0', 0.7], [1, '#3aa0ff', 0]], 0, 220, 0, 480);
  const a2 = s.linear([[0, '#b56bff', 0], [0.5, '#b56bff', 0.5], [1, '#ff6fd0', 0]], 0, 240, 0, 470);
  parts.push(
    group(
      { filter: aurora },
      path(`M-20 330C120 250 240 380 380 300C500 230 600 330 740 260L740 380C600 450 500 350 380 420C240 500 120 370 -20 450Z`, { fill: a1 }),
      path(`M-20 280C140 330 260 230 400 280C520 320 620 240 740 300L740 360C620 300 520 380 400 340C260 290 140 390 -20 340Z`, { fill: a2 }),
    ),
  );

  // Moon with a halo, upper right of a landscape window.
  const halo = s.radial([[0, '#d9fbff', 0.55], [0.4, '#9fe8ff', 0.18], [1, '#9fe8ff', 0]], 600, 330, 150);
  parts.push(circle(600, 330, 150, { fill: halo }));
  const moon = s.radial([[0, '#ffffff'], [0.7, '#dff6ff'], [1, '#a9d8ea']], 585, 315, 60);
  parts.push(circle(600, 330, 46, { fill: moon }));
  parts.push(circle(585, 320, 9, { fill: '#b8dfee', 'fill-opacity': 0.7 }), circle(614, 346, 12, { fill: '#b8dfee', 'fill-opacity': 0.6 }), circle(618, 312, 5, { fill: '#b8dfee', 'fill-opacity': 0.7 }));

  // Distant mountains and mist.
  const far = s.linear([[0, '#1b6275', 0.9], [1, '#0b3542', 0.9]], 0, 440, 0, 600);
  parts.push(path(`M0 720V500L70 450L120 480L190 410L260 480L330 460L400 490L470 440L540 480L610 420L680 470L720 450V720Z`, { fill: far }));
  parts.push(path(`M190 410L214 440L200 470ZM610 420L632 448L620 476Z`, { fill: '#5fc7d9', 'fill-opacity': 0.35 }));
  const mist = s.linear([[0, '#5fd3e0', 0], [0.5, '#5fd3e0', 0.22], [1, '#5fd3e0', 0]], 0, 470, 0, 560);
  parts.push(rect(0, 470, S, 90, { fill: mist }));

  // Stone spires at the sides: a lit left face, a shaded right face split along a ridge,
  // a rim light on the lit edge and a few ledges.
  const spires = [
    { left: [[0, 720], [0, 380]], top: [30, 360], right: [[62, 392], [80, 470], [96, 720]], ridge: [44, 720] },
    { left: [[92, 720], [110, 470]], top: [140, 420], right: [[170, 440], [190, 520], [202, 720]], ridge: [150, 720] },
    { left: [[628, 720], [640, 470], [660, 384]], top: [690, 352], right: [[720, 370], [720, 720]], ridge: [684, 720] },
    { left: [[530, 720], [540, 520], [556, 450]], top: [585, 430], right: [[612, 480], [630, 720]], ridge: [586, 720] },
  ];
  const litFace = s.linear([[0, '#2f8a9a'], [1, '#0c3540']], 0, 340, 0, 720);
  const darkFace = s.linear([[0, '#123f4c'], [1, '#05202a']], 0, 340, 0, 720);
  for (const sp of spires) {
    const outline = [...sp.left, sp.top, ...sp.right];
    parts.push(path(poly(outline), { fill: darkFace }));
    parts.push(path(poly([...sp.left, sp.top, sp.ridge]), { fill: litFace }));
    parts.push(path(poly(outline), { fill: 'none', stroke: '#03141a', 'stroke-width': 4, 'stroke-linejoin': 'round' }));
    const rim = [sp.left[sp.left.length - 1], sp.top];
    parts.push(path(`M${n(rim[0][0])} ${n(rim[0][1])}L${n(rim[1][0])} ${n(rim[1][1])}`, { stroke: '#8ff0ff', 'stroke-width': 3.5, 'stroke-linecap': 'round', 'stroke-opacity': 0.85 }));
    // Ledges: short light strokes across the lit face.
    const [tx, ty] = sp.top;
    const [rx] = sp.ridge;
    let ledges = '';
    for (const t of [0.3, 0.55, 0.8]) {
      const y = ty + (720 - ty) * t;
      const x = tx + (rx - tx) * t;
      ledges += `M${n(x - 18)} ${n(y)}L${n(x - 2)} ${n(y + 6)}`;
    }
    parts.push(path(ledges, { stroke: '#6fd6e6', 'stroke-width': 2.5, 'stroke-linecap': 'round', 'stroke-opacity': 0.45 }));
  }

  // Orbs resting on the spires, and a few floating ones.
  const orbGlow = s.blur(10);
  const orbAt = (x, y, r, color) => {
    const body = s.radial([[0, '#fff'], [0.35, tone(color, 0.4)], [1, tone(color, -0.3)]], x - r * 0.3, y - r * 0.3, r * 1.3);
    return group({}, group({ filter: orbGlow }, circle(x, y, r * 2, { fill: color, 'fill-opacity': 0.55 })), circle(x, y, r, { fill: body, stroke: tone(color, -0.6), 'stroke-width': 2.5 }), circle(x - r * 0.35, y - r * 0.38, r * 0.25, { fill: '#fff', 'fill-opacity': 0.9 }));
  };
  parts.push(orbAt(30, 338, 18, '#3aa0ff'), orbAt(142, 400, 14, '#ff6fd0'), orbAt(690, 330, 18, '#38d16b'), orbAt(584, 410, 14, '#ffd23a'));
  parts.push(orbAt(232, 360, 7, '#ff9a2e'), orbAt(486, 300, 6, '#3aa0ff'), orbAt(520, 370, 5, '#ff4d5e'), orbAt(200, 300, 5, '#38d16b'));

  // Ground mist along the bottom.
  const low = s.linear([[0, '#0b3542', 0], [1, '#06202a', 0.9]], 0, 560, 0, 700);
  parts.push(rect(0, 560, S, 160, { fill: low }));

  s.add(group({ mask: fadeMask(s, 60, 620) }, ...parts));
  return s.text();
}
