// Plain records of the bubble rules. Field names are the stored and exchanged names.

export type Audience = 'kids' | 'teen' | 'adult';

export const Normal = 0;
export const Star = 1;
export type BubbleKind = typeof Normal | typeof Star;

/** One occupied cell: colour index and kind. An empty cell holds null. */
export interface Cell {
  c: number;
  k: BubbleKind;
}

export type GoalKind = 'clear' | 'color' | 'star';

export interface Goal {
  kind: GoalKind;
  need: number;
  have: number;
  /** Only for `color` goals: the colour index that counts. */
  color?: number;
}

/** A row of 11 slots; a missing or null slot is empty. */
export type LevelRow = (Cell | null | undefined)[];

export interface LevelRecord {
  n: number;
  moves: number;
  goals: Goal[];
  colors: number;
  rows: LevelRow[];
  press: number;
  stars: [number, number, number];
  seed: number;
}

export type Special = '' | 'bomb' | 'rainbow';

export interface Point {
  x: number;
  y: number;
}

export interface RowCol {
  row: number;
  col: number;
}

export interface CellAt extends RowCol {
  cell: Cell;
}

export interface ShotResult {
  path: Point[];
  at: RowCol;
  color: number;
  popped: CellAt[];
  dropped: CellAt[];
  pressed: boolean;
  special: Special;
}

export interface TraceResult {
  path: Point[];
  cell: RowCol | null;
}
