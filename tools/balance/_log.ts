import { Board, LOOK_RULES, selectLevel } from '../../web/rules';
import { Player, PLAYER_DEFAULTS } from './players';
const id = (process.argv[2] ?? 'bubble') as 'bubble'; const n = Number(process.argv[3] ?? 57);
const lv = selectLevel(n, LOOK_RULES[id]);
const board = new Board(lv);
const pic = () => board.g.map(r => r.map(c => c ? (c.k ? 'ABCDEF'[c.c] : String(c.c)) : '.').join('')).filter(r=>r!=='...........').join('\n');
console.log(lv.goals, 'moves', lv.moves, 'colors', lv.colors, 'press', lv.press); console.log(pic());
const p = new Player('human', board, 5, PLAYER_DEFAULTS, {bomb:0, rainbow:0});
while (board.moves>0 && !board.won) { const m = p.choose()!; if (m.swap) board.swap(); const s = board.shoot(m.angle)!;
 console.log(`shot at ${(m.angle*180/Math.PI).toFixed(1)} -> ${s.at.row},${s.at.col} c${s.color} popped ${s.popped.length} dropped ${s.dropped.length} goal ${board.goals[0].have}/${board.goals[0].need} pressed ${s.pressed}`); }
console.log(pic());
