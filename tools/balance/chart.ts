// Inline SVG line charts over the level number: plain text, no script, nothing fetched.

export interface Series {
  name: string;
  colour: string;
  /** One value per level, first level first; null where there is none. */
  values: (number | null)[];
  dashed?: boolean;
}

export interface Panel {
  title: string;
  max: number;
  ticks: number[];
  format: (value: number) => string;
  series: Series[];
  /** A shaded range of values, e.g. the target win rates. */
  band?: { low: number; high: number; label: string };
  /** Levels to ring at a value, e.g. outliers; `kind` becomes a style class of the ring. */
  marks?: { level: number; value: number; kind: string; note: string }[];
  height: number;
}

export interface ChartOptions {
  width: number;
  firstLevel: number;
  panels: Panel[];
  /** Levels averaged by the thick trend line; 1 draws the levels alone. */
  smooth: number;
}

const esc = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const fix = (v: number) => (Math.round(v * 10) / 10).toString();

/** A centred moving average that skips missing values; the window shrinks at both ends. */
export function movingAverage(values: readonly (number | null)[], window: number): (number | null)[] {
  const half = Math.floor(window / 2);
  return values.map((_, i) => {
    let sum = 0;
    let count = 0;
    for (let j = Math.max(0, i - half); j <= Math.min(values.length - 1, i + half); j++) {
      const v = values[j];
      if (v !== null) {
        sum += v;
        count++;
      }
    }
    return count === 0 ? null : sum / count;
  });
}

/** Tick levels: 1 and every multiple of a round step that fits about ten labels. */
function levelTicks(first: number, last: number): number[] {
  const span = Math.max(1, last - first);
  const step = [1, 2, 5, 10, 20, 25, 50, 100, 200, 500].find((s) => span / s <= 10) ?? 1000;
  const ticks = [first];
  for (let t = Math.ceil((first + 1) / step) * step; t <= last; t += step) ticks.push(t);
  return ticks;
}

export function lineChart(o: ChartOptions): string {
  const left = 56;
  const right = 16;
  const gap = 34;
  const count = Math.max(1, ...o.panels.flatMap((p) => p.series.map((s) => s.values.length)));
  const last = o.firstLevel + count - 1;
  const plotW = o.width - left - right;
  const x = (level: number) => left + (count === 1 ? plotW / 2 : ((level - o.firstLevel) / (count - 1)) * plotW);
  const parts: string[] = [];
  let top = 8;
  for (const panel of o.panels) {
    top += 22;
    const h = panel.height;
    // A little headroom, so a line at the maximum stays clear of the frame.
    const room = 6;
    const y = (v: number) => top + h - (Math.min(panel.max, Math.max(0, v)) / panel.max) * (h - room);
    parts.push(`<text x="${left}" y="${top - 8}" class="pt">${esc(panel.title)}</text>`);
    if (panel.band) {
      const { low, high, label } = panel.band;
      parts.push(
        `<rect x="${left}" y="${fix(y(high))}" width="${fix(plotW)}" height="${fix(y(low) - y(high))}" class="band"><title>${esc(label)}</title></rect>`,
        `<text x="${o.width - right - 4}" y="${fix(y(high) + 13)}" class="bl" text-anchor="end">${esc(label)}</text>`,
      );
    }
    for (const t of panel.ticks) {
      parts.push(
        `<line x1="${left}" x2="${o.width - right}" y1="${fix(y(t))}" y2="${fix(y(t))}" class="grid"/>`,
        `<text x="${left - 6}" y="${fix(y(t) + 4)}" text-anchor="end" class="tick">${esc(panel.format(t))}</text>`,
      );
    }
    for (const t of levelTicks(o.firstLevel, last)) {
      parts.push(
        `<line x1="${fix(x(t))}" x2="${fix(x(t))}" y1="${top}" y2="${top + h}" class="vgrid"/>`,
        `<text x="${fix(x(t))}" y="${top + h + 15}" text-anchor="middle" class="tick">${t}</text>`,
      );
    }
    for (const s of panel.series) {
      const trend = o.smooth > 1 ? movingAverage(s.values, o.smooth) : null;
      const line = (values: readonly (number | null)[], cls: string) => {
        const d: string[] = [];
        let pen = 'M';
        values.forEach((v, i) => {
          if (v === null) {
            pen = 'M';
            return;
          }
          d.push(`${pen}${fix(x(o.firstLevel + i))} ${fix(y(v))}`);
          pen = 'L';
        });
        const dash = s.dashed ? ' stroke-dasharray="6 4"' : '';
        return `<path d="${d.join('')}" class="${cls}" stroke="${s.colour}"${dash}><title>${esc(s.name)}</title></path>`;
      };
      parts.push(line(s.values, trend ? 'raw' : 'trend'));
      if (trend) parts.push(line(trend, 'trend'));
    }
    for (const m of panel.marks ?? []) {
      parts.push(
        `<circle cx="${fix(x(m.level))}" cy="${fix(y(m.value))}" r="3.5" class="mark ${esc(m.kind)}"><title>level ${m.level}: ${esc(panel.format(m.value))}, ${esc(m.note)}</title></circle>`,
      );
    }
    parts.push(`<rect x="${left}" y="${top}" width="${fix(plotW)}" height="${h}" class="frame"/>`);
    top += h + gap;
  }
  parts.push(`<text x="${left + plotW / 2}" y="${top - 4}" text-anchor="middle" class="tick">level</text>`);
  const height = top + 4;
  return `<svg viewBox="0 0 ${o.width} ${height}" width="${o.width}" height="${height}" role="img">${parts.join('')}</svg>`;
}
