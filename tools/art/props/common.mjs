// Shared pieces of the map props: every prop stands on the bottom edge of its picture with a
// soft contact shadow, is lit from the upper left and carries a dark outline of its own hue.
import { ellipse, tone } from '../svg.mjs';

/** Outline attributes for a fill colour at a given width. */
export const ink = (color, width) => ({ stroke: tone(color, -0.62), 'stroke-width': width, 'stroke-linejoin': 'round', 'stroke-linecap': 'round' });

/** A blurred shadow ellipse where the prop meets the ground. */
export function contact(s, cx, y, rx, ry = rx * 0.16, opacity = 0.3) {
  const f = s.blur(Math.max(1, ry * 0.45));
  return ellipse(cx, y, rx, ry, { fill: '#1a1030', 'fill-opacity': opacity, filter: f });
}

/** A left-lit linear fill across a box: light at the upper left, deep at the lower right. */
export function lit(s, color, x, y, w, h, light = 0.3, dark = -0.25) {
  return s.linear([[0, tone(color, light)], [0.5, color], [1, tone(color, dark)]], x, y, x + w, y + h * 0.35);
}

export const SNOW = '#f4fbff';
export const SNOW_SHADE = '#b9d3f0';
export const ICE = '#a8e6ff';
