// Progress of a long run with an estimate of the time left, from the share of the work done.

export interface Clock {
  now(): number;
}

/** "3 min 07 s" style, to the second. */
export function clockText(seconds: number): string {
  const s = Math.max(0, Math.round(seconds));
  const m = Math.floor(s / 60);
  return m > 0 ? `${m} min ${String(s % 60).padStart(2, '0')} s` : `${s} s`;
}

/**
 * Tracks weighted work done. The time left is the time so far scaled by the work still to do over
 * the work done, so early jobs that are cheaper or dearer than average skew it only for a while.
 */
export class Progress {
  private doneWeight = 0;
  private doneJobs = 0;
  private readonly start: number;

  constructor(
    private readonly totalJobs: number,
    private readonly totalWeight: number,
    private readonly clock: Clock,
  ) {
    this.start = clock.now();
  }

  done(weight: number): void {
    this.doneWeight += weight;
    this.doneJobs += 1;
  }

  /** Seconds left, or null before anything is done. */
  left(): number | null {
    if (this.doneWeight <= 0) return null;
    const elapsed = (this.clock.now() - this.start) / 1000;
    return (elapsed * (this.totalWeight - this.doneWeight)) / this.doneWeight;
  }

  line(): string {
    const share = this.totalWeight > 0 ? this.doneWeight / this.totalWeight : 1;
    const elapsed = (this.clock.now() - this.start) / 1000;
    const left = this.left();
    const rest = left === null ? 'estimating the time left' : `about ${clockText(left)} left`;
    return `${String(Math.floor(share * 100)).padStart(3)} % · ${this.doneJobs}/${this.totalJobs} levels · ${clockText(elapsed)} so far · ${rest}`;
  }
}
