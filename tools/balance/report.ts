// report.html: one self-contained page a designer reads at a glance. Charts are inline SVG, the
// style sheet is inline, and nothing on the page is fetched from anywhere.
import { lineChart, type Series } from './chart';
import type { KindFigures } from './figures';
import { LOOK_NAMES } from './options';
import { REASON_TEXT, type Band, type LevelRow, type Outlier, type OutlierReason } from './outliers';
import { PLAYER_NAMES, type PlayerKind } from './players';

export interface RunInfo {
  levels: number;
  games: number;
  seed: number;
  boosters: boolean;
  noise: number;
  fanStep: number;
  wallSeconds: number;
  cpuSeconds: number;
  threads: number;
  made: string;
}

const COLOURS: Record<PlayerKind, string> = { greedy: '#2b6cb0', human: '#dd6b20' };
const SMOOTH = 9;

const esc = (text: string) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const pct = (rate: number) => `${Math.round(rate * 100)} %`;
const name = (look: string) => LOOK_NAMES[look as keyof typeof LOOK_NAMES] ?? look;
const mean = (values: number[]) => (values.length === 0 ? 0 : values.reduce((a, b) => a + b, 0) / values.length);

function duration(seconds: number): string {
  const s = Math.round(seconds);
  return s >= 60 ? `${Math.floor(s / 60)} min ${s % 60} s` : `${s} s`;
}

const threads = (n: number) => (n === 0 ? 'on the main thread' : n === 1 ? '1 worker thread' : `${n} worker threads`);

function lookSection(look: string, rows: LevelRow[], band: Band | undefined, outliers: Outlier[]): string {
  const kinds: PlayerKind[] = ['greedy', 'human'];
  // The greedy line is dashed and drawn last, so both stay visible where they coincide.
  const series = (pick: (f: KindFigures) => number): Series[] =>
    (['human', 'greedy'] as const).map((kind) => ({
      name: PLAYER_NAMES[kind],
      colour: COLOURS[kind],
      values: rows.map((r) => pick(r.kinds[kind])),
      dashed: kind === 'greedy',
    }));
  const chart = lineChart({
    width: 960,
    firstLevel: rows[0]?.n ?? 1,
    smooth: rows.length >= 2 * SMOOTH ? SMOOTH : 1,
    panels: [
      {
        title: 'Win rate',
        max: 1,
        ticks: [0, 0.25, 0.5, 0.75, 1],
        format: (v) => `${Math.round(v * 100)}%`,
        height: 230,
        series: series((f) => f.winRate),
        band: band && { low: band[0], high: band[1], label: `target for the human-like player ${pct(band[0])}–${pct(band[1])}` },
        marks: outliers.map(({ row, reason }) => ({
          level: row.n,
          value: row.kinds.human.winRate,
          kind: reason,
          note: REASON_TEXT[reason],
        })),
      },
      {
        title: 'Average stars (a lost game counts 0)',
        max: 3,
        ticks: [0, 1, 2, 3],
        format: (v) => String(v),
        height: 130,
        series: series((f) => f.avgStars),
      },
    ],
  });
  const inBand = band ? rows.filter((r) => r.kinds.human.winRate >= band[0] && r.kinds.human.winRate <= band[1]).length : 0;
  const facts = kinds
    .map((kind) => {
      const wins = mean(rows.map((r) => r.kinds[kind].winRate));
      const stars = mean(rows.map((r) => r.kinds[kind].avgStars));
      return `<li><b style="color:${COLOURS[kind]}">${PLAYER_NAMES[kind]}</b>: wins ${pct(wins)} of games, ${stars.toFixed(2)} stars a game on average</li>`;
    })
    .join('');
  const bandFact = band ? `<li>${inBand} of ${rows.length} levels inside the target band; ${outliers.length} outliers ringed</li>` : '';
  return `<section><h2>${esc(name(look))}</h2><ul class="facts">${facts}${bandFact}</ul><figure>${chart}</figure></section>`;
}

const SEVERITY: OutlierReason[] = ['unwon', 'below', 'above'];

/** How many outliers of each kind each look has, in one line per look. */
function outlierCounts(outliers: Outlier[], looks: string[]): string {
  const lines = looks
    .map((look) => {
      const mine = outliers.filter((o) => o.row.look === look);
      const parts = SEVERITY.map((reason) => [reason, mine.filter((o) => o.reason === reason).length] as const)
        .filter(([, n]) => n > 0)
        .map(([reason, n]) => `${n} ${REASON_TEXT[reason]}`);
      return `<li><b>${esc(name(look))}</b>: ${parts.length > 0 ? esc(parts.join(', ')) : 'none'}</li>`;
    })
    .join('');
  return `<ul class="facts">${lines}</ul>`;
}

function outlierTable(outliers: Outlier[], bands: Readonly<Record<string, Band>>): string {
  if (outliers.length === 0) return '<p>No outliers: every level lies in its band and was won by some player.</p>';
  // The worst first: levels nobody won, then levels too hard, then levels too easy.
  outliers = [...outliers].sort((a, b) => SEVERITY.indexOf(a.reason) - SEVERITY.indexOf(b.reason));
  const head = ['Look', 'Level', 'Balance', 'Goal', 'Shots', 'Colours', 'Human-like wins', 'Greedy wins', 'Human-like stars', 'Target', 'Why'];
  const body = outliers
    .map(({ row, reason }) => {
      const band = bands[row.look];
      const cells = [
        name(row.look),
        row.label,
        row.balance,
        `${row.goal} ${row.need}`,
        String(row.moves),
        String(row.colors),
        pct(row.kinds.human.winRate),
        pct(row.kinds.greedy.winRate),
        row.kinds.human.avgStars.toFixed(2),
        band ? `${pct(band[0])}–${pct(band[1])}` : '',
        REASON_TEXT[reason],
      ];
      return `<tr class="${reason}">${cells.map((c) => `<td>${esc(c)}</td>`).join('')}</tr>`;
    })
    .join('');
  return `<table><thead><tr>${head.map((h) => `<th>${h}</th>`).join('')}</tr></thead><tbody>${body}</tbody></table>`;
}

function dailyTable(rows: LevelRow[]): string {
  if (rows.length === 0) return '';
  const body = rows
    .map((r) =>
      [name(r.look), r.label, String(r.n), `${r.goal} ${r.need}`, String(r.moves), pct(r.kinds.human.winRate), pct(r.kinds.greedy.winRate)]
        .map((c) => `<td>${esc(c)}</td>`)
        .join(''),
    )
    .map((cells) => `<tr>${cells}</tr>`)
    .join('');
  return `<section><h2>Daily levels</h2><table><thead><tr><th>Look</th><th>Day</th><th>Level</th><th>Goal</th><th>Shots</th><th>Human-like wins</th><th>Greedy wins</th></tr></thead><tbody>${body}</tbody></table></section>`;
}

const STYLE = `
body{font:15px/1.45 system-ui,sans-serif;margin:24px auto;max-width:1000px;color:#1a202c;background:#fff;padding:0 16px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:19px;margin:28px 0 6px}
.run{color:#4a5568;margin:0 0 8px}.legend span{display:inline-block;margin-right:18px}
.legend i{display:inline-block;width:26px;height:0;vertical-align:middle;margin-right:6px}
.facts{margin:4px 0 6px;padding-left:20px}figure{margin:0}
svg .pt{font-size:13px;font-weight:600;fill:#2d3748}svg .tick{font-size:11px;fill:#4a5568}
svg .bl{font-size:11px;fill:#276749}svg .band{fill:#c6f6d5;opacity:.75}
svg .grid{stroke:#e2e8f0}svg .vgrid{stroke:#edf2f7}svg .frame{fill:none;stroke:#a0aec0}
svg .raw{fill:none;stroke-width:1;opacity:.35}svg .trend{fill:none;stroke-width:2.5}
svg .mark{fill:none;stroke-width:1.5}svg .unwon{fill:#c53030;stroke:#742a2a}svg .below{stroke:#c53030}svg .above{stroke:#2c5282}
.ring{display:inline-block;width:8px;height:8px;border-radius:50%;border:1.5px solid;margin:0 4px 0 2px;vertical-align:middle}
table{border-collapse:collapse;font-size:13px;margin:8px 0}th,td{border:1px solid #e2e8f0;padding:3px 8px;text-align:left}
th{background:#f7fafc}tr.unwon td{background:#fed7d7}tr.below td{background:#fefcbf}tr.above td{background:#ebf8ff}
`;

export function reportHtml(
  looks: string[],
  rows: readonly LevelRow[],
  outliers: readonly Outlier[],
  bands: Readonly<Record<string, Band>>,
  run: RunInfo,
): string {
  const sections = looks
    .map((look) =>
      lookSection(
        look,
        rows.filter((r) => r.look === look && !r.daily),
        bands[look],
        outliers.filter((o) => o.row.look === look && !o.row.daily),
      ),
    )
    .join('');
  const legend = (['greedy', 'human'] as const)
    .map((kind) => `<span><i style="border-top:3px ${kind === 'greedy' ? 'dashed' : 'solid'} ${COLOURS[kind]}"></i>${PLAYER_NAMES[kind]}</span>`)
    .join('');
  const summary =
    `${run.levels} levels × ${run.games} games per kind of player · seed ${run.seed} · boosters ${run.boosters ? 'used' : 'unused'} · ` +
    `human-like aim noise ${run.noise}° · aims ${run.fanStep}° apart · ${threads(run.threads)}, ${duration(run.wallSeconds)} ` +
    `(${duration(run.cpuSeconds)} of processor time) · made ${esc(run.made)}`;
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>zaqpop level balance</title><style>${STYLE}</style></head><body>
<h1>How hard each level plays</h1>
<p class="run">${summary}</p>
<p class="legend">${legend}<span>thin: each level · thick: average over ${SMOOTH} neighbouring levels · green: target band for the human-like player</span><br>
<span>rings on the human-like line: <em class="ring" style="background:#c53030;border-color:#742a2a"></em>no simulated player won <em class="ring" style="border-color:#c53030"></em>below the band <em class="ring" style="border-color:#2c5282"></em>above the band</span></p>
${sections}
<section><h2>Outliers</h2>${outlierCounts([...outliers], looks)}${outlierTable([...outliers], bands)}</section>
${dailyTable(rows.filter((r) => r.daily))}
</body></html>
`;
}
