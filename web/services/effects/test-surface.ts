// A 2D surface that records every drawing call with the colours and alpha in force, for the
// effects' tests. Used by tests only.
export interface Drawn {
  op: string;
  args: unknown[];
  fill: unknown;
  stroke: unknown;
  alpha: number;
}

export function recordingSurface() {
  const calls: Drawn[] = [];
  const state = { fillStyle: '#000' as unknown, strokeStyle: '#000' as unknown, globalAlpha: 1, lineWidth: 1 };
  const stack: (typeof state)[] = [];
  const record =
    (op: string) =>
    (...args: unknown[]) => {
      calls.push({ op, args, fill: state.fillStyle, stroke: state.strokeStyle, alpha: state.globalAlpha });
      if (op === 'save') stack.push({ ...state });
      if (op === 'restore') Object.assign(state, stack.pop() ?? {});
      if (op === 'createLinearGradient') return { stops: [] as unknown[], addColorStop(...s: unknown[]) { this.stops.push(s); } };
      return undefined;
    };
  const ctx = new Proxy(state as Record<string, unknown>, {
    get(target, name: string) {
      if (name in target) return target[name];
      return record(name);
    },
    set(target, name: string, value) {
      target[name] = value;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls, state };
}

/** The calls that put paint on the surface. */
export const paints = (calls: Drawn[]) => calls.filter((c) => c.op === 'fill' || c.op === 'stroke');
