import { describe, expect, it } from 'vitest';
import type {
  AudioContextLike,
  AudioNodeLike,
  AudioParamLike,
  BiquadLike,
  BufferLike,
  BufferSourceLike,
  GainNodeLike,
  OscillatorLike,
} from './audio';
import { declarePlayback, unlockOnGestures } from './browser';
import { makeSound } from './engine';

// A recording stand-in for the audio graph: every node the engine asks for, with its parameter
// events, connections and start/stop times.
type ParamEvent = ['set' | 'ramp', number, number];

class Param implements AudioParamLike {
  value = 1;
  events: ParamEvent[] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(['set', value, time]);
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push(['ramp', value, time]);
  }
}

class Node implements AudioNodeLike {
  out: AudioNodeLike[] = [];
  connect(destination: AudioNodeLike) {
    this.out.push(destination);
  }
}

class Gain extends Node implements GainNodeLike {
  gain = new Param();
}

class Osc extends Node implements OscillatorLike {
  type: OscillatorType = 'sine';
  frequency = new Param();
  startAt?: number;
  stopAt?: number;
  start(when?: number) {
    this.startAt = when;
  }
  stop(when?: number) {
    this.stopAt = when;
  }
}

class Buffer implements BufferLike {
  data: Float32Array;
  constructor(length: number) {
    this.data = new Float32Array(length);
  }
  getChannelData() {
    return this.data;
  }
}

class Source extends Node implements BufferSourceLike {
  buffer: BufferLike | null = null;
  started = false;
  start() {
    this.started = true;
  }
}

class Filter extends Node implements BiquadLike {
  type: BiquadFilterType = 'lowpass';
  frequency = new Param();
  Q = new Param();
}

class FakeContext implements AudioContextLike {
  currentTime = 0;
  sampleRate = 48000;
  state = 'suspended';
  destination = new Node();
  resumes = 0;
  gains: Gain[] = [];
  oscs: Osc[] = [];
  sources: Source[] = [];
  filters: Filter[] = [];
  resume() {
    this.resumes++;
    return Promise.resolve();
  }
  createGain() {
    const g = new Gain();
    this.gains.push(g);
    return g;
  }
  createOscillator() {
    const o = new Osc();
    this.oscs.push(o);
    return o;
  }
  createBuffer(_channels: number, length: number) {
    return new Buffer(length);
  }
  createBufferSource() {
    const s = new Source();
    this.sources.push(s);
    return s;
  }
  createBiquadFilter() {
    const f = new Filter();
    this.filters.push(f);
    return f;
  }
}

function rig(options: { audio?: boolean } = {}) {
  const ctx = new FakeContext();
  let contexts = 0;
  let clock = 1000;
  const timers = new Map<number, () => void>();
  let nextId = 1;
  const engine = makeSound({
    createContext: () => {
      if (options.audio === false) return null;
      contexts++;
      return ctx;
    },
    now: () => clock,
    setInterval: (run, ms) => {
      expect(ms).toBe(60);
      timers.set(nextId, run);
      return nextId++;
    },
    clearInterval: (id) => timers.delete(id),
    random: Math.random,
  });
  const buses = () => {
    const [master, sfx, mus] = ctx.gains;
    return { master, sfx, mus };
  };
  /** Runs the scheduler as its timer would, with the audio clock at `time`. */
  const tick = (time: number) => {
    ctx.currentTime = time;
    for (const run of timers.values()) run();
  };
  const advance = (ms: number) => (clock += ms);
  const contextCount = () => contexts;
  return { ctx, engine, timers, buses, tick, advance, contextCount };
}

/** The tones played, as [f0, f1 or null, duration, wave, peak, start time], in creation order. */
function tones(ctx: FakeContext, from = 0) {
  return ctx.oscs.slice(from).map((o) => {
    const [, f0, s] = o.frequency.events[0];
    const glide = o.frequency.events[1];
    const d = (o.stopAt ?? NaN) - s - 0.02;
    const env = ctx.gains.find((g) => o.out[0] === g)!;
    return [f0, glide ? glide[1] : null, +d.toFixed(6), o.type, env.gain.events[1][1], +s.toFixed(6)];
  });
}

describe('unlocking audio', () => {
  it('stays silent before the first gesture: effects and the tune are dropped, not queued', () => {
    const { ctx, engine, timers, contextCount } = rig();
    engine.play('ui');
    engine.startMusic();
    expect(contextCount()).toBe(0);
    expect(timers.size).toBe(0);
    engine.unlock();
    expect(ctx.oscs).toHaveLength(0);
  });

  it('builds the master, effects and music buses once and asks a suspended context to resume at every gesture', () => {
    const { ctx, engine, buses, contextCount } = rig();
    engine.unlock();
    engine.unlock();
    expect(contextCount()).toBe(1);
    const { master, sfx, mus } = buses();
    expect([master.gain.value, sfx.gain.value, mus.gain.value]).toEqual([0.8, 1, 0.22]);
    expect(master.out).toEqual([ctx.destination]);
    expect(sfx.out).toEqual([master]);
    expect(mus.out).toEqual([master]);
    expect(ctx.resumes).toBe(2);
    ctx.state = 'running';
    engine.unlock();
    expect(ctx.resumes).toBe(2);
  });

  it('does nothing at all on a platform without audio', () => {
    const { engine, timers } = rig({ audio: false });
    expect(() => {
      engine.unlock();
      engine.play('pop', 3);
      engine.startMusic();
      engine.stopMusic();
      engine.setMusic(false);
    }).not.toThrow();
    expect(timers.size).toBe(0);
  });

  it('listens for the three gestures in the capture phase, passively, and unlocks on each', () => {
    const added: Array<[string, AddEventListenerOptions, () => void]> = [];
    let unlocks = 0;
    unlockOnGestures({ addEventListener: (type, fn, opts) => added.push([type, opts, fn]) }, { unlock: () => unlocks++ });
    expect(added.map(([type, opts]) => [type, opts])).toEqual([
      ['pointerdown', { capture: true, passive: true }],
      ['keydown', { capture: true, passive: true }],
      ['touchend', { capture: true, passive: true }],
    ]);
    for (const [, , fn] of added) fn();
    expect(unlocks).toBe(3);
  });

  it('declares playback audio where the platform has a session, and ignores one that refuses', () => {
    const nav = { audioSession: { type: 'auto' } };
    declarePlayback(nav);
    expect(nav.audioSession.type).toBe('playback');
    const refusing = {
      audioSession: {
        set type(_v: string) {
          throw new Error('not allowed');
        },
      },
    };
    expect(() => declarePlayback(refusing)).not.toThrow();
    expect(() => declarePlayback({})).not.toThrow();
  });
});

describe('effects', () => {
  /** The tones one effect plays on the effects bus, as [f0, f1 or null, d, wave, peak, delay]. */
  function played(name: string, n = 0) {
    const { ctx, engine, buses } = rig();
    engine.setMusic(false);
    engine.unlock();
    engine.play(name, n);
    for (const osc of ctx.oscs) expect((osc.out[0] as Gain).out).toEqual([buses().sfx]);
    for (const filter of ctx.filters) expect((filter.out[0] as Gain).out).toEqual([buses().sfx]);
    return { tones: tones(ctx), noises: ctx.sources.length };
  }
  const pitch = (name: string, n = 0) => played(name, n).tones[0][0] as number;

  it.each(['ui', 'nope', 'start', 'win', 'lose', 'star', 'pop', 'bomb', 'swap', 'ice', 'make'])(
    '%s sounds on the effects bus',
    (name) => {
      const { tones: t, noises } = played(name);
      expect(t.length + noises).toBeGreaterThan(0);
    },
  );

  it('a name the game does not know plays nothing', () => {
    expect(played('no-such-sound')).toEqual({ tones: [], noises: 0 });
  });

  it('a bigger pop sounds higher, up to the eighth size; no count sounds like the smallest', () => {
    const pops = [1, 2, 3, 4, 5, 6, 7, 8].map((n) => pitch('pop', n));
    for (let i = 1; i < pops.length; i++) expect(pops[i]).toBeGreaterThan(pops[i - 1]);
    expect(pitch('pop', 0)).toBe(pops[0]);
    expect(pitch('pop', 12)).toBe(pops[7]);
    // Each pop rises as it sounds, with a brighter echo above it.
    const [body, echo] = played('pop', 3).tones;
    expect(body[1]).toBeGreaterThan(body[0] as number);
    expect(echo[0]).toBeGreaterThan(body[0] as number);
  });

  it('each star of the results card sounds higher than the one before', () => {
    expect(pitch('star', 1)).toBeGreaterThan(pitch('star', 0));
    expect(pitch('star', 2)).toBeGreaterThan(pitch('star', 1));
  });

  it('the start and win fanfares climb note after note, the loss falls; each note after the last', () => {
    const notes = (name: string) => played(name).tones.map((t) => ({ f: t[0] as number, at: t[5] as number }));
    const climbs = (list: { f: number }[]) => list.every((t, i) => i === 0 || t.f > list[i - 1].f);
    const start = notes('start');
    const win = notes('win');
    const lose = notes('lose');
    expect(climbs(start)).toBe(true);
    expect(win[win.length - 1].f).toBeGreaterThan(win[0].f);
    expect(climbs([...lose].reverse())).toBe(true);
    for (const list of [start, win, lose]) {
      expect(list.length).toBeGreaterThan(2);
      list.forEach((t, i) => expect(t.at).toBeGreaterThan(i === 0 ? -1e-9 : list[i - 1].at));
    }
  });

  it('a refused tap slides down twice; a shot leaving slides up; the bomb booms low with a burst of noise', () => {
    const nope = played('nope').tones;
    expect(nope).toHaveLength(2);
    for (const t of nope) expect(t[1]).toBeLessThan(t[0] as number);
    expect(nope[1][5]).toBeGreaterThan(nope[0][5] as number);
    const [swap] = played('swap').tones;
    expect(swap[1]).toBeGreaterThan(swap[0] as number);
    const bomb = played('bomb');
    expect(bomb.noises).toBe(1);
    expect(bomb.tones[0][1]).toBeLessThan(bomb.tones[0][0] as number);
    expect(bomb.tones[0][0]).toBeLessThan(pitch('pop', 1));
  });

  it('shapes every tone: 0.0001 at the start, up to the peak in 10 ms, down to 0.0001 at the end', () => {
    const { ctx, engine } = rig();
    engine.setMusic(false);
    engine.unlock();
    ctx.currentTime = 2;
    engine.play('nope');
    const second = ctx.oscs[1];
    const env = second.out[0] as Gain;
    const s = 2 + 0.09;
    expect(env.gain.events).toEqual([
      ['set', 0.0001, s],
      ['ramp', 0.05, s + 0.01],
      ['ramp', 0.0001, s + 0.08],
    ]);
    expect(second.frequency.events).toEqual([
      ['set', 200, s],
      ['ramp', 160, s + 0.08],
    ]);
    expect([second.startAt, second.stopAt]).toEqual([s, s + 0.08 + 0.02]);
  });

  it('makes noise as a fading one-channel burst through a band-pass filter at the given level', () => {
    const { ctx, engine, buses } = rig();
    engine.setMusic(false);
    engine.unlock();
    engine.play('bomb');
    expect(ctx.sources).toHaveLength(1);
    const src = ctx.sources[0];
    const samples = (src.buffer as Buffer).data;
    expect(samples.length).toBe(Math.floor(48000 * 0.25));
    expect(src.started).toBe(true);
    // The envelope bounds every sample by the remaining fraction of the burst.
    samples.forEach((v, i) => expect(Math.abs(v)).toBeLessThanOrEqual(1 - i / samples.length));
    expect(samples.some((v) => v !== 0)).toBe(true);
    const [filter] = ctx.filters;
    expect(src.out).toEqual([filter]);
    expect([filter.type, filter.frequency.value, filter.Q.value]).toEqual(['bandpass', 600, 0.8]);
    const level = filter.out[0] as Gain;
    expect(level.gain.value).toBe(0.3);
    expect(level.out).toEqual([buses().sfx]);
  });

  it.each([
    [40, 1],
    [59, 1],
    [60, 2],
    [200, 2],
  ])('two ice requests %i ms apart give %i sound(s)', (gap, count) => {
    const { ctx, engine, advance } = rig();
    engine.setMusic(false);
    engine.unlock();
    engine.play('ice');
    advance(gap);
    engine.play('ice');
    expect(ctx.sources).toHaveLength(count);
    expect(ctx.oscs).toHaveLength(count);
  });

  it('switching effects off drops new effects but leaves scheduled ones and the tune alone', () => {
    const { ctx, engine, timers } = rig();
    engine.unlock();
    engine.play('win');
    const scheduled = ctx.oscs.map((o) => o.stopAt);
    engine.setSound(false);
    engine.play('pop', 2);
    expect(ctx.oscs.map((o) => o.stopAt)).toEqual(scheduled);
    expect(timers.size).toBe(1);
    engine.setSound(true);
    engine.play('ui');
    expect(ctx.oscs).toHaveLength(scheduled.length + 1);
  });
});

describe('the tune', () => {
  const hz = (m: number) => 440 * 2 ** ((m - 69) / 12);
  const STEP = 5 / 12;

  /** Tune notes on the music bus, as [frequency, duration, wave, peak, start]. */
  function tuneNotes(ctx: FakeContext, mus: Gain) {
    return ctx.oscs
      .filter((o) => (o.out[0] as Gain).out[0] === mus)
      .map((o) => {
        const [, f, s] = o.frequency.events[0];
        const env = o.out[0] as Gain;
        return { f, d: (o.stopAt ?? NaN) - s - 0.02, wave: o.type, peak: env.gain.events[1][1], s, glide: o.frequency.events.length > 1 };
      });
  }

  it('the first gesture starts it with the A minor chord 0.1 s later, written 0.25 s ahead every 60 ms', () => {
    const { ctx, engine, timers, buses, tick } = rig();
    ctx.currentTime = 5;
    engine.unlock();
    expect(timers.size).toBe(1);
    tick(5.06);
    const notes = tuneNotes(ctx, buses().mus);
    // Only the first step (at 5.1) lies before 5.06 + 0.25.
    expect(notes).toHaveLength(2);
    const [bass, arp] = notes;
    expect(bass.f).toBeCloseTo(55, 9);
    expect(bass).toMatchObject({ wave: 'triangle', peak: 0.5, glide: false });
    expect(bass.d).toBeCloseTo(0.75, 9);
    expect(bass.s).toBeCloseTo(5.1, 9);
    expect(arp.f).toBeCloseTo(440, 9);
    expect(arp).toMatchObject({ wave: 'sine', peak: 0.16, glide: false });
    expect(arp.d).toBeCloseTo(1.6 * STEP, 9);
  });

  it('plays four chords of eight steps, bass on even steps, every note in its chord, then repeats', () => {
    const { ctx, engine, buses, tick } = rig();
    engine.unlock();
    // One late call writes every step up to now + 0.25 s: here all 33 steps of 0.1 + 32 × 5/12 s.
    tick(0.1 + 32 * STEP - 0.2);
    const notes = tuneNotes(ctx, buses().mus);
    const midi = (f: number) => 69 + 12 * Math.log2(f / 440);
    const steps = Array.from({ length: 33 }, (_, step) => {
      const at = notes.filter((n) => Math.abs(n.s - (0.1 + step * STEP)) < 1e-6);
      const bass = at.filter((n) => n.wave === 'triangle').map((n) => midi(n.f));
      const arp = at.filter((n) => n.wave === 'sine').map((n) => midi(n.f));
      return { bass, arp };
    });
    expect(steps.reduce((sum, s) => sum + s.bass.length + s.arp.length, 0)).toBe(notes.length);
    const pc = (m: number) => ((Math.round(m) % 12) + 12) % 12;
    const chords: { root: number; third: number }[] = [];
    for (let chord = 0; chord < 4; chord++) {
      const block = steps.slice(8 * chord, 8 * chord + 8);
      block.forEach((s, p) => {
        expect(s.arp).toHaveLength(1);
        expect(s.bass).toHaveLength(p % 2 === 0 ? 1 : 0);
      });
      // Every note is a whole semitone; the arpeggio plays three notes, a root-position triad
      // over the bass, which sits two octaves below the arpeggio's lowest note or lower.
      const arp = [...new Set(block.map((s) => s.arp[0]))].sort((a, b) => a - b);
      const bass = [...new Set(block.flatMap((s) => s.bass))];
      for (const m of [...arp, ...bass]) expect(Math.abs(m - Math.round(m))).toBeLessThan(1e-6);
      expect(arp).toHaveLength(3);
      expect(bass).toHaveLength(1);
      const [root, third, fifth] = arp.map(pc);
      expect(pc(bass[0])).toBe(root);
      expect(arp[0] - bass[0]).toBeGreaterThanOrEqual(24);
      expect(pc(fifth - root)).toBe(7);
      expect([3, 4]).toContain(pc(third - root));
      chords.push({ root, third: pc(third - root) });
    }
    // A minor, D minor, G major, C major: minor, minor, major, major, each root a fourth above
    // the one before; the 33rd step starts the first chord again.
    expect(chords.map((c) => c.third)).toEqual([3, 3, 4, 4]);
    expect(chords[0].root).toBe(9);
    for (let i = 1; i < 4; i++) expect(pc(chords[i].root - chords[i - 1].root)).toBe(5);
    expect(steps[32]).toEqual(steps[0]);
  });

  it('a level start right after startMusic: the fanfare at once, the tune 0.1 s later', () => {
    const { ctx, engine, buses, tick } = rig();
    engine.setMusic(false);
    engine.unlock();
    engine.setMusic(true);
    ctx.currentTime = 3;
    engine.startMusic();
    engine.play('start');
    tick(3.06);
    const fanfare = tones(ctx).filter((t) => t[0] === 392);
    expect(fanfare[0][5]).toBe(3);
    expect(tuneNotes(ctx, buses().mus)[0].s).toBeCloseTo(3.1, 9);
  });

  it('startMusic while it runs changes nothing; after stopMusic it begins again at A minor', () => {
    const { ctx, engine, timers, buses, tick } = rig();
    engine.unlock();
    tick(4);
    engine.startMusic();
    expect(timers.size).toBe(1);
    engine.stopMusic();
    expect(timers.size).toBe(0);
    const before = ctx.oscs.length;
    ctx.currentTime = 10;
    engine.startMusic();
    tick(10.06);
    const restarted = tuneNotes(ctx, buses().mus).slice(-2);
    expect(ctx.oscs.length - before).toBe(2);
    expect(restarted[0].f).toBeCloseTo(55, 9);
    expect(restarted[1].f).toBeCloseTo(440, 9);
    expect(restarted[0].s).toBeCloseTo(10.1, 9);
  });

  it('with music off at the first gesture it does not start, nor at later gestures; a start with music on does', () => {
    const { engine, timers } = rig();
    engine.setMusic(false);
    engine.unlock();
    engine.unlock();
    expect(timers.size).toBe(0);
    engine.setMusic(true);
    engine.unlock();
    expect(timers.size).toBe(0);
    engine.startMusic();
    expect(timers.size).toBe(1);
  });

  it('switching music off stops the tune', () => {
    const { engine, timers } = rig();
    engine.unlock();
    expect(timers.size).toBe(1);
    engine.setMusic(false);
    expect(timers.size).toBe(0);
    engine.startMusic();
    expect(timers.size).toBe(0);
  });
});
