// The Look record: board and sparkle colours that the player services may restyle. Every play
// view holds the same record, so a change shows at its next frame.
import type { LookItem, LookRecord } from './types';

export const DEFAULT_GLOW = '#ffffff';

export interface Look {
  /** The one record handed to every play view. */
  record: LookRecord;
  /** Equips (item given) or puts away (null) the services' look for a slot. */
  apply(slot: string, item: LookItem | null): void;
}

/** `board` is the resolved look's own board colour, which putting an item away restores. */
export function makeLook(board: string): Look {
  const record: LookRecord = { board, glow: DEFAULT_GLOW };
  return {
    record,
    apply(slot, item) {
      if (slot === 'board') record.board = item ? item.palette.deep : board;
      else if (slot === 'sparkle') record.glow = item ? item.palette.accent : DEFAULT_GLOW;
    },
  };
}
