// Crystal orbs: glass spheres. The light enters at the upper left, leaves a window
// reflection there and gathers as a glow in the lower right; a faint swirl floats inside.
import { Svg, circle, curve, ellipse, n, path, tone, twinkle } from '../svg.mjs';

const C = 64;
const R = 59;

export function crystalOrb(color) {
  const s = new Svg(128, 128);

  const body = s.radial(
    [[0, tone(color, 0.55)], [0.3, tone(color, 0.15)], [0.62, color], [0.86, tone(color, -0.42)], [1, tone(color, -0.62)]],
    74, 80, 70, 78, 86,
  );
  s.add(circle(C, C, R, { fill: body }));

  // The swirl inside the glass, clipped to the sphere.
  const inside = s.clip(`M${C - R + 3} ${C}a${R - 3} ${R - 3} 0 1 0 ${2 * (R - 3)} 0a${R - 3} ${R - 3} 0 1 0 ${-2 * (R - 3)} 0Z`);
  const soft = s.blur(2.2);
  const swirl =
    path(curve([[14, 78], [40, 62], [66, 70], [92, 56], [116, 60]]), { fill: 'none', stroke: '#fff', 'stroke-opacity': 0.28, 'stroke-width': 9, 'stroke-linecap': 'round' }) +
    path(curve([[22, 96], [48, 84], [76, 92], [108, 80]]), { fill: 'none', stroke: tone(color, 0.6), 'stroke-opacity': 0.35, 'stroke-width': 6, 'stroke-linecap': 'round' });
  s.add(`<g clip-path="${inside}"><g filter="${soft}">${swirl}</g></g>`);

  // Caustic glow where the light gathers, lower right.
  const caustic = s.radial([[0, '#fff', 0.75], [0.4, tone(color, 0.7), 0.45], [1, tone(color, 0.4), 0]], 80, 88, 30);
  s.add(ellipse(80, 88, 32, 26, { fill: caustic }));

  // Rim light along the lower right edge.
  s.add(
    path(`M${n(C + R * Math.cos(0.15))} ${n(C + R * Math.sin(0.15))}A${R - 4} ${R - 4} 0 0 1 ${n(C + (R - 4) * Math.cos(1.9))} ${n(C + (R - 4) * Math.sin(1.9))}`, {
      fill: 'none',
      stroke: tone(color, 0.75),
      'stroke-opacity': 0.7,
      'stroke-width': 3,
      'stroke-linecap': 'round',
      transform: 'translate(-3 -3)',
    }),
  );

  // Window reflection, upper left, and a sharp highlight.
  const win = s.linear([[0, '#fff', 0.95], [1, '#fff', 0.05]], 30, 20, 60, 60);
  s.add(ellipse(0, 0, 27, 15, { fill: win, transform: 'translate(45 37) rotate(-38)' }));
  s.add(circle(32, 52, 3, { fill: '#fff', 'fill-opacity': 0.7 }));
  // A spark caught in the crystal where the light gathers.
  s.add(path(twinkle(84, 86, 8, 0.16), { fill: '#fff', 'fill-opacity': 0.9 }));
  s.add(circle(C, C, R, { fill: 'none', stroke: tone(color, -0.7), 'stroke-width': 3.5 }));
  s.add(circle(C, C, R - 3, { fill: 'none', stroke: '#fff', 'stroke-opacity': 0.18, 'stroke-width': 2 }));
  return s.text();
}
