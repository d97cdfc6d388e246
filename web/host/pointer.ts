// Pointer and wheel input on the canvas: to the play view while a level is in play and no card
// is open, otherwise to the world map.
import type { PlayView } from './types';

export interface PointerTarget {
  mode(): 'map' | 'play';
  /** The play view that takes aiming input: present, not yet decided. */
  playable(): PlayView | null;
  cardOpen(): boolean;
  map: {
    down(x: number, y: number, now: number): void;
    move(x: number, y: number): void;
    up(x: number, y: number, now: number): void;
    release(): void;
    wheel(deltaY: number): void;
  };
  unlock(): void;
}

export type PointerKind = 'down' | 'move' | 'up' | 'cancel';

/** Routes one pointer event; answers whether the pointer should be captured by the canvas. */
export function routePointer(t: PointerTarget, kind: PointerKind, x: number, y: number, now: number): boolean {
  switch (kind) {
    case 'down': {
      t.unlock();
      if (t.cardOpen()) return false;
      t.map.down(x, y, now);
      if (t.mode() === 'play') t.playable()?.pointer('down', x, y);
      return true;
    }
    case 'move': {
      if (t.cardOpen()) return false;
      if (t.mode() === 'play') t.playable()?.pointer('move', x, y);
      else t.map.move(x, y);
      return false;
    }
    case 'up': {
      if (t.mode() === 'play') {
        t.map.release();
        if (!t.cardOpen()) t.playable()?.pointer('up', x, y);
      } else if (t.cardOpen()) {
        t.map.release();
      } else {
        t.map.up(x, y, now);
      }
      return false;
    }
    case 'cancel':
      t.map.release();
      if (t.mode() === 'play') t.playable()?.pointer('cancel', x, y);
      return false;
  }
}

/** Wheel deltas in pixels, whatever unit the platform reports them in. */
export function wheelPixels(deltaY: number, deltaMode: number, pageHeight: number): number {
  if (deltaMode === 1) return deltaY * 16;
  if (deltaMode === 2) return deltaY * pageHeight;
  return deltaY;
}
