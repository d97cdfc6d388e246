import { LOOK_RULES, selectLevel } from '../../web/rules';
import { runJob } from './job';
import { PLAYER_DEFAULTS } from './players';
for (const n of [57, 150]) runJob({ id: 0, look: 'orb', label: String(n), level: selectLevel(n, LOOK_RULES.orb), games: 6, seed: 1, player: PLAYER_DEFAULTS, stock: {bomb:3,rainbow:2} });
