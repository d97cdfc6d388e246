import { Board, LOOK_RULES, selectLevel } from '../../web/rules';
import { landings, DEG } from './aims';
import { Sandbox } from './judge';
const lv = selectLevel(57, LOOK_RULES.orb);
const board = new Board(lv);
const L = landings(board, 0.5*DEG, 0.3);
const sb = new Sandbox(board);
for (let i=0;i<20000;i++) for (const l of L) sb.try(l, board.cur, '');
