// The seeded generator (Mulberry32). Every random choice of the rules comes from one of these, so
// levels and dealt colours replay exactly. All arithmetic is unsigned 32-bit.

export class Rng {
  private state: number;

  constructor(seed: number) {
    // ToUint32 takes any integer modulo 2^32, including seeds of 2^32 and above.
    const s = seed >>> 0;
    this.state = s === 0 ? 1 : s;
  }

  /** A number in [0, 1); one step. */
  next(): number {
    this.state = (this.state + 0x6d2b79f5) >>> 0;
    let t = this.state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  }

  /** An integer in 0 … n−1 for n ≥ 1; one step. */
  int(n: number): number {
    return Math.floor(this.next() * n);
  }
}
