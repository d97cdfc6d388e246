import { LOOK_RULES, selectLevel } from '../../web/rules';
import { playGame } from '../../tools/balance/game';
import { PLAYER_DEFAULTS } from '../../tools/balance/players';
const stock = { bomb: 3, rainbow: 2 };
for (const id of ['pop','bubble','orb'] as const) {
  for (const n of [1, 20, 57, 120, 190]) {
    const lv = selectLevel(n, LOOK_RULES[id]);
    for (const kind of ['greedy','human'] as const) {
      const t0 = performance.now(); let wins=0, shots=0;
      for (let g=0; g<6; g++) { const r = playGame(lv, kind, 1000+g, PLAYER_DEFAULTS, stock); wins += +r.won; shots += r.shots; }
      const ms = performance.now()-t0;
      console.log(id, n, kind, lv.goals[0].kind, lv.moves, 'wins', wins+'/6', 'shots', shots, (ms/shots).toFixed(2)+' ms/shot');
    }
  }
}
