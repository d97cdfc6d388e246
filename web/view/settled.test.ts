import { describe, expect, it } from 'vitest';
import type { Board } from '../rules';
import { Board as RulesBoard } from '../rules';
import { SettledShape } from './settled';
import { level } from './test-kit';

const board = (rows: string[]) => new RulesBoard(level(rows));

describe('settled shape', () => {
  it('reports a change only when what the board shows changes', () => {
    const b = board(['.....1.....', '....00.....']);
    const shape = new SettledShape();
    expect(shape.update(b, null)).toBe(true);
    expect(shape.update(b, null)).toBe(false);
    // The landing cell of a shot in flight is left out until it lands.
    expect(shape.update(b, { row: 0, col: 5 })).toBe(true);
    expect(shape.update(b, { row: 0, col: 5 })).toBe(false);
    expect(shape.update(b, null)).toBe(true);
    b.g[1][4] = { c: 0, k: 1 };
    expect(shape.update(b, null)).toBe(true);
    b.g[1][4] = null;
    expect(shape.update(b, null)).toBe(true);
    shape.reset();
    expect(shape.update(b, null)).toBe(true);
  });

  it('sees rows that moved even when every slot holds what it held before', () => {
    const b = board(['11111111111', '1111111111', '11111111111']);
    const shape = new SettledShape();
    shape.update(b, null);
    const moved: Board = Object.assign(Object.create(Object.getPrototypeOf(b)), b, {
      pos: (row: number, col: number) => {
        const p = b.pos(row, col);
        return { x: p.x, y: p.y + Math.sqrt(3) };
      },
    });
    expect(shape.update(moved, null)).toBe(true);
    expect(shape.update(moved, null)).toBe(false);
  });
});
