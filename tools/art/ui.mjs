// Button faces and the two effect pictures. The faces are stretched over buttons of any
// width by the style sheet, which rounds the corners itself, so they are drawn edge to edge
// with only a small corner radius and keep their detail in horizontal bands that survive
// stretching.
import { Svg, circle, ellipse, path, rect, roundRect, starPoints, poly, tone, twinkle } from './svg.mjs';

const FACES = {
  yellow: { top: '#fff07a', mid: '#ffc91f', low: '#ff9f0a', lip: '#c96a00' },
  green: { top: '#9af57a', mid: '#3fd15a', low: '#1fae45', lip: '#12752f' },
  blue: { top: '#8fd4ff', mid: '#3c9cff', low: '#2a6fe0', lip: '#1a46a3' },
};

/** A 192 × 64 candy button: glossy top half, saturated body, darker lip at the bottom. */
export function buttonFace(name) {
  const c = FACES[name];
  const s = new Svg(192, 64);
  const body = s.linear([[0, c.top], [0.45, c.mid], [1, c.low]], 0, 2, 0, 56);
  s.add(path(roundRect(0, 0, 192, 64, 14), { fill: c.lip }));
  s.add(path(roundRect(0, 0, 192, 58, 14), { fill: body }));
  // Inner bevel: light along the top edge, shade along the bottom of the body.
  s.add(path(roundRect(2, 2, 188, 54, 12), { fill: 'none', stroke: '#fff', 'stroke-opacity': 0.45, 'stroke-width': 2.5 }));
  const shade = s.linear([[0, c.low, 0], [1, tone(c.low, -0.3), 0.55]], 0, 40, 0, 58);
  s.add(rect(0, 40, 192, 18, { fill: shade }));
  // Gloss band across the upper half.
  const gloss = s.linear([[0, '#fff', 0.75], [1, '#fff', 0.1]], 0, 5, 0, 27);
  s.add(path(roundRect(8, 5, 176, 22, 11), { fill: gloss }));
  // Two glints at the left end of the gloss.
  s.add(ellipse(20, 12, 6, 3, { fill: '#fff', 'fill-opacity': 0.9 }), circle(31, 11, 2, { fill: '#fff', 'fill-opacity': 0.85 }));
  s.add(path(roundRect(1, 1, 190, 62, 13.5), { fill: 'none', stroke: tone(c.lip, -0.35), 'stroke-opacity': 0.5, 'stroke-width': 2 }));
  return s.text();
}

/** The 64 × 64 round button face, drawn over a blue disc by the style sheet. */
export function roundFace() {
  const s = new Svg(64, 64);
  const body = s.radial([[0, '#8fd4ff'], [0.55, '#3c8ff0'], [1, '#1f52b8']], 24, 18, 50);
  s.add(circle(32, 32, 31, { fill: '#173f91' }));
  s.add(circle(32, 30.5, 29, { fill: body }));
  s.add(circle(32, 30.5, 26.5, { fill: 'none', stroke: '#fff', 'stroke-opacity': 0.35, 'stroke-width': 2 }));
  const gloss = s.linear([[0, '#fff', 0.8], [1, '#fff', 0.05]], 0, 6, 0, 30);
  s.add(ellipse(32, 18, 20, 12, { fill: gloss }));
  s.add(ellipse(21, 13, 4.5, 2.6, { fill: '#fff', 'fill-opacity': 0.9, transform: 'rotate(-30 21 13)' }));
  return s.text();
}

/** fx0: a soft round glow, white so it can be tinted by drawing it with a colour blend. */
export function glow() {
  const s = new Svg(128, 128);
  const g = s.radial([[0, '#fff', 1], [0.22, '#fff', 0.75], [0.5, '#fff', 0.28], [0.78, '#fff', 0.07], [1, '#fff', 0]], 64, 64, 64);
  s.add(rect(0, 0, 128, 128, { fill: g }));
  return s.text();
}

/** fx1: a sparkle, a long four-point twinkle over a short diagonal one with a warm halo. */
export function sparkle() {
  const s = new Svg(64, 64);
  const halo = s.radial([[0, '#fff8d6', 0.85], [0.35, '#ffe27a', 0.35], [1, '#ffd23a', 0]], 32, 32, 30);
  s.add(circle(32, 32, 30, { fill: halo }));
  s.add(path(twinkle(32, 32, 19, 0.13), { fill: '#fff', transform: 'rotate(45 32 32)', 'fill-opacity': 0.8 }));
  s.add(path(twinkle(32, 32, 31, 0.1), { fill: '#fff' }));
  s.add(path(poly(starPoints(32, 32, 6, 3, 4)), { fill: '#fffbe8' }));
  s.add(circle(32, 32, 3.5, { fill: '#fff' }));
  return s.text();
}
