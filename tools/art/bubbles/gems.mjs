// Gem bubbles: a round brilliant seen from above. Eight star facets around an octagonal
// table, eight kite facets and sixteen upper-girdle facets, each shaded by how much it
// faces the light in the upper left, inside a girdle ring and a dark outline.
import { Svg, circle, circlePath, path, poly, tone, twinkle } from '../svg.mjs';

const C = 64;
const LIGHT = [-0.62, -0.78];

const at = (deg, r) => {
  const a = (deg * Math.PI) / 180;
  return [C + r * Math.cos(a), C + r * Math.sin(a)];
};

/** How much a facet whose centre lies in this direction faces the light, -1 … 1. */
function facing(points) {
  const cx = points.reduce((s, p) => s + p[0], 0) / points.length - C;
  const cy = points.reduce((s, p) => s + p[1], 0) / points.length - C;
  const len = Math.hypot(cx, cy) || 1;
  return (cx * LIGHT[0] + cy * LIGHT[1]) / len;
}

export function gemBubble(color) {
  const s = new Svg(128, 128);
  const table = 26;
  const star = 41;
  const girdle = 53;
  const rim = 59;

  // The girdle ring and the dark body behind the facets.
  const ring = s.linear([[0, tone(color, 0.35)], [0.5, tone(color, -0.1)], [1, tone(color, -0.5)]], 20, 14, 108, 114);
  s.add(circle(C, C, rim, { fill: ring }));

  const facets = [];
  const T = (k) => at(22.5 + 45 * k, table);
  const S = (k) => at(45 * k, star);
  const Gk = (k) => at(22.5 + 45 * k, girdle);
  const Gs = (k) => at(45 * k, girdle);
  for (let k = 0; k < 8; k++) {
    facets.push({ pts: [T(k), T(k + 1), S(k + 1)], lift: 0.2 });
    facets.push({ pts: [T(k), S(k), Gk(k), S(k + 1)], lift: -0.06 });
    facets.push({ pts: [Gk(k - 1), S(k), Gs(k)], lift: 0.16 });
    facets.push({ pts: [Gs(k), S(k), Gk(k)], lift: -0.2 });
  }
  const edge = tone(color, 0.7);
  for (const f of facets) {
    const b = facing(f.pts) * 0.55 + f.lift;
    s.add(path(poly(f.pts), { fill: tone(color, Math.max(-0.55, Math.min(0.62, b))) }));
  }

  // Table: a brighter window with a diagonal reflection band.
  const tablePts = Array.from({ length: 8 }, (_, k) => T(k));
  const tableFill = s.linear([[0, tone(color, 0.5)], [0.55, tone(color, 0.12)], [1, tone(color, -0.15)]], 42, 42, 86, 86);
  s.add(path(poly(tablePts), { fill: tableFill }));
  const tableClip = s.clip(poly(tablePts));
  s.add(
    `<g clip-path="${tableClip}">` +
      path(poly([[30, 78], [78, 30], [88, 40], [40, 88]]), { fill: '#fff', 'fill-opacity': 0.22 }) +
      path(poly([[44, 92], [92, 44], [96, 48], [48, 96]]), { fill: '#fff', 'fill-opacity': 0.14 }) +
      '</g>',
  );

  // Facet edges catch the light.
  const lines = facets.map((f) => poly(f.pts)).join('') + poly(tablePts);
  s.add(path(lines, { fill: 'none', stroke: edge, 'stroke-opacity': 0.45, 'stroke-width': 0.9, 'stroke-linejoin': 'round' }));

  // Soft sheen over the lit half and a darker falloff over the shaded half.
  const sheen = s.radial([[0, '#fff', 0.42], [0.5, '#fff', 0.08], [1, '#fff', 0]], 40, 36, 44);
  s.add(circle(C, C, rim - 1, { fill: sheen }));
  const shade = s.radial([[0, '#000', 0], [0.7, '#000', 0], [1, tone(color, -0.8), 0.45]], 50, 48, 80);
  s.add(circle(C, C, rim - 1, { fill: shade }));

  // Rim light on the girdle and the outline.
  s.add(path(circlePath(C, C, rim - 2.6), { fill: 'none', stroke: '#fff', 'stroke-opacity': 0.35, 'stroke-width': 1.6, 'stroke-dasharray': '60 400', 'stroke-dashoffset': 8 }));
  s.add(circle(C, C, rim + 0.2, { fill: 'none', stroke: tone(color, -0.62), 'stroke-width': 4 }));

  // Glints.
  s.add(path(twinkle(38, 34, 13, 0.16), { fill: '#fff' }));
  s.add(circle(38, 34, 3.2, { fill: '#fff' }));
  s.add(path(twinkle(86, 84, 5.5, 0.2), { fill: '#fff', 'fill-opacity': 0.8 }));
  return s.text();
}

