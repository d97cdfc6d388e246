import { LOOK_RULES, selectLevel } from '../../web/rules';
import { playGame } from './game';
import { PLAYER_DEFAULTS } from './players';
const stock = { bomb: 3, rainbow: 2 };
const opts = { ...PLAYER_DEFAULTS, ...JSON.parse(process.argv[2] ?? '{}') };
const c0 = process.cpuUsage().user;
for (const id of ['pop','bubble','orb'] as const) {
  const line: string[] = []; let W=0, G=0, S=0;
  for (let n = 3; n <= 200; n += 9) {
    const lv = selectLevel(n, LOOK_RULES[id]);
    let wins=0;
    for (let g=0; g<4; g++) { const r = playGame(lv, 'human', 77+g*13+n, opts, stock); wins += +r.won; S+=r.shots; }
    line.push(`${n}:${wins}`); W+=wins; G+=4;
  }
  console.log(id, (100*W/G).toFixed(0)+'%', 'shots/game', (S/G).toFixed(1), line.join(' '));
}
console.log('cpu s', ((process.cpuUsage().user-c0)/1e6).toFixed(1));
