// Small helpers for writing SVG text by hand: a document with its own gradient and filter
// definitions, colour arithmetic, and a few path shapes. Everything here is pure and
// deterministic: numbers are rounded to two decimals so the same inputs always give the
// same text (and so the same cache key and the same rendered bytes).

export const n = (v) => {
  const r = Math.round(v * 100) / 100;
  return Object.is(r, -0) ? '0' : String(r);
};

export const pts = (list) => list.map(([x, y]) => `${n(x)},${n(y)}`).join(' ');

/** A closed path through the points. */
export const poly = (list) => `M${list.map(([x, y]) => `${n(x)} ${n(y)}`).join('L')}Z`;

/** A circle as a path, so it can be combined with other subpaths. */
export const circlePath = (cx, cy, r) =>
  `M${n(cx - r)} ${n(cy)}a${n(r)} ${n(r)} 0 1 0 ${n(2 * r)} 0a${n(r)} ${n(r)} 0 1 0 ${n(-2 * r)} 0Z`;

/** Points of a star with `count` tips, starting straight up. */
export function starPoints(cx, cy, outer, inner, count = 5, turn = 0) {
  const out = [];
  for (let i = 0; i < count * 2; i++) {
    const a = -Math.PI / 2 + turn + (i * Math.PI) / count;
    const r = i % 2 === 0 ? outer : inner;
    out.push([cx + r * Math.cos(a), cy + r * Math.sin(a)]);
  }
  return out;
}

/** A four-point twinkle with concave sides, the classic sparkle glyph. */
export function twinkle(cx, cy, r, waist = 0.22) {
  const w = r * waist;
  return (
    `M${n(cx)} ${n(cy - r)}Q${n(cx + w)} ${n(cy - w)} ${n(cx + r)} ${n(cy)}` +
    `Q${n(cx + w)} ${n(cy + w)} ${n(cx)} ${n(cy + r)}Q${n(cx - w)} ${n(cy + w)} ${n(cx - r)} ${n(cy)}` +
    `Q${n(cx - w)} ${n(cy - w)} ${n(cx)} ${n(cy - r)}Z`
  );
}

/** A smooth closed blob through the points (Catmull-Rom turned into cubic Béziers). */
export function blob(list, tension = 1) {
  const k = tension / 6;
  const m = list.length;
  let d = `M${n(list[0][0])} ${n(list[0][1])}`;
  for (let i = 0; i < m; i++) {
    const p0 = list[(i - 1 + m) % m];
    const p1 = list[i];
    const p2 = list[(i + 1) % m];
    const p3 = list[(i + 2) % m];
    const c1 = [p1[0] + (p2[0] - p0[0]) * k, p1[1] + (p2[1] - p0[1]) * k];
    const c2 = [p2[0] - (p3[0] - p1[0]) * k, p2[1] - (p3[1] - p1[1]) * k];
    d += `C${n(c1[0])} ${n(c1[1])} ${n(c2[0])} ${n(c2[1])} ${n(p2[0])} ${n(p2[1])}`;
  }
  return `${d}Z`;
}

/** An open smooth curve through the points. */
export function curve(list, tension = 1) {
  const k = tension / 6;
  const m = list.length;
  let d = `M${n(list[0][0])} ${n(list[0][1])}`;
  for (let i = 0; i < m - 1; i++) {
    const p0 = list[Math.max(0, i - 1)];
    const p1 = list[i];
    const p2 = list[i + 1];
    const p3 = list[Math.min(m - 1, i + 2)];
    const c1 = [p1[0] + (p2[0] - p0[0]) * k, p1[1] + (p2[1] - p0[1]) * k];
    const c2 = [p2[0] - (p3[0] - p1[0]) * k, p2[1] - (p3[1] - p1[1]) * k];
    d += `C${n(c1[0])} ${n(c1[1])} ${n(c2[0])} ${n(c2[1])} ${n(p2[0])} ${n(p2[1])}`;
  }
  return d;
}

/** A rounded rectangle as a path. */
export function roundRect(x, y, w, h, r) {
  const q = Math.min(r, w / 2, h / 2);
  return (
    `M${n(x + q)} ${n(y)}H${n(x + w - q)}A${n(q)} ${n(q)} 0 0 1 ${n(x + w)} ${n(y + q)}` +
    `V${n(y + h - q)}A${n(q)} ${n(q)} 0 0 1 ${n(x + w - q)} ${n(y + h)}H${n(x + q)}` +
    `A${n(q)} ${n(q)} 0 0 1 ${n(x)} ${n(y + h - q)}V${n(y + q)}A${n(q)} ${n(q)} 0 0 1 ${n(x + q)} ${n(y)}Z`
  );
}

// ---------------------------------------------------------------------------------------
// Colour

export function rgb(hex) {
  let h = hex.replace('#', '');
  if (h.length === 3) h = [...h].map((c) => c + c).join('');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16));
}

const hex2 = (v) => Math.max(0, Math.min(255, Math.round(v))).toString(16).padStart(2, '0');
export const hex = ([r, g, b]) => `#${hex2(r)}${hex2(g)}${hex2(b)}`;

/** Linear mix of two colours, t = 0 gives a, t = 1 gives b. */
export function mix(a, b, t) {
  const x = rgb(a);
  const y = rgb(b);
  return hex(x.map((v, i) => v + (y[i] - v) * t));
}

export function toHsl(color) {
  const [r, g, b] = rgb(color).map((v) => v / 255);
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return [h * 60, s, l];
}

export function fromHsl(h, s, l) {
  const hh = (((h % 360) + 360) % 360) / 360;
  const ss = Math.max(0, Math.min(1, s));
  const ll = Math.max(0, Math.min(1, l));
  if (ss === 0) return hex([ll * 255, ll * 255, ll * 255]);
  const q = ll < 0.5 ? ll * (1 + ss) : ll + ss - ll * ss;
  const p = 2 * ll - q;
  const f = (t) => {
    let u = t;
    if (u < 0) u += 1;
    if (u > 1) u -= 1;
    if (u < 1 / 6) return p + (q - p) * 6 * u;
    if (u < 1 / 2) return q;
    if (u < 2 / 3) return p + (q - p) * (2 / 3 - u) * 6;
    return p;
  };
  return hex([f(hh + 1 / 3) * 255, f(hh) * 255, f(hh - 1 / 3) * 255]);
}

/**
 * A lighter or darker tone of a colour the way a painter shades: shadows drift toward
 * violet and gain saturation, lights drift toward warm and lose a little of it.
 * amount in -1 … 1; negative darkens.
 */
export function tone(color, amount) {
  const [h, s, l] = toHsl(color);
  if (amount >= 0) {
    const warm = h > 60 && h < 240 ? -8 * amount : 6 * amount;
    return fromHsl(h + (h < 60 || h > 300 ? warm : 0), s - 0.1 * amount, l + (1 - l) * amount);
  }
  const a = -amount;
  // Rotate the hue toward 250° (blue-violet) by the shortest way.
  let dh = 250 - h;
  if (dh > 180) dh -= 360;
  if (dh < -180) dh += 360;
  return fromHsl(h + dh * 0.12 * a, s + (1 - s) * 0.25 * a, l * (1 - a));
}

// ---------------------------------------------------------------------------------------
// Document

/**
 * One SVG document. `def` registers a definition (gradient, filter, clip path, mask)
 * and returns its id; `url` wraps an id for a paint or reference.
 */
export class Svg {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.defs = [];
    this.body = [];
    this.count = 0;
  }

  id(prefix = 'd') {
    this.count += 1;
    return `${prefix}${this.count}`;
  }

  def(text) {
    this.defs.push(text);
  }

  /** Linear gradient; stops as [offset, colour, opacity?]; coordinates in user space. */
  linear(stops, x1, y1, x2, y2) {
    const id = this.id('l');
    this.def(
      `<linearGradient id="${id}" gradientUnits="userSpaceOnUse" x1="${n(x1)}" y1="${n(y1)}" x2="${n(x2)}" y2="${n(y2)}">${stopText(stops)}</linearGradient>`,
    );
    return `url(#${id})`;
  }

  /** Radial gradient centred at (cx, cy) of radius r, with an optional focal point. */
  radial(stops, cx, cy, r, fx = cx, fy = cy, transform = '') {
    const id = this.id('r');
    const t = transform ? ` gradientTransform="${transform}"` : '';
    this.def(
      `<radialGradient id="${id}" gradientUnits="userSpaceOnUse" cx="${n(cx)}" cy="${n(cy)}" r="${n(r)}" fx="${n(fx)}" fy="${n(fy)}"${t}>${stopText(stops)}</radialGradient>`,
    );
    return `url(#${id})`;
  }

  /** Gaussian blur filter; returns the filter reference. */
  blur(sd) {
    const id = this.id('f');
    this.def(
      `<filter id="${id}" x="-50%" y="-50%" width="200%" height="200%" color-interpolation-filters="sRGB"><feGaussianBlur stdDeviation="${n(sd)}"/></filter>`,
    );
    return `url(#${id})`;
  }

  /** A clip path from path data; returns the reference. */
  clip(d) {
    const id = this.id('c');
    this.def(`<clipPath id="${id}"><path d="${d}"/></clipPath>`);
    return `url(#${id})`;
  }

  /** A mask from raw SVG content in user space; returns the reference. */
  mask(content) {
    const id = this.id('m');
    this.def(
      `<mask id="${id}" maskUnits="userSpaceOnUse" x="0" y="0" width="${this.w}" height="${this.h}">${content}</mask>`,
    );
    return `url(#${id})`;
  }

  add(...parts) {
    this.body.push(...parts);
    return this;
  }

  text() {
    return (
      `<svg xmlns="http://www.w3.org/2000/svg" width="${this.w}" height="${this.h}" viewBox="0 0 ${this.w} ${this.h}">` +
      (this.defs.length ? `<defs>${this.defs.join('')}</defs>` : '') +
      this.body.join('') +
      '</svg>'
    );
  }
}

function stopText(stops) {
  return stops
    .map(([o, c, a]) => `<stop offset="${n(o)}" stop-color="${c}"${a === undefined ? '' : ` stop-opacity="${n(a)}"`}/>`)
    .join('');
}

/** Attribute text from a record, skipping undefined values. */
export function attrs(record) {
  return Object.entries(record)
    .filter(([, v]) => v !== undefined && v !== null && v !== false)
    .map(([k, v]) => ` ${k}="${typeof v === 'number' ? n(v) : v}"`)
    .join('');
}

export const path = (d, a = {}) => `<path d="${d}"${attrs(a)}/>`;
export const circle = (cx, cy, r, a = {}) => `<circle cx="${n(cx)}" cy="${n(cy)}" r="${n(r)}"${attrs(a)}/>`;
export const ellipse = (cx, cy, rx, ry, a = {}) =>
  `<ellipse cx="${n(cx)}" cy="${n(cy)}" rx="${n(rx)}" ry="${n(ry)}"${attrs(a)}/>`;
export const rect = (x, y, w, h, a = {}) =>
  `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}"${attrs(a)}/>`;
export const group = (a, ...children) => `<g${attrs(a)}>${children.join('')}</g>`;

/** A small deterministic random source for scattering stars, grass and sparkles. */
export function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
