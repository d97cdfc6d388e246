// The Sound engine: effects by name and the background tune, all synthesised. It stays silent
// until the first gesture unlocks audio; requests before that are dropped, not queued.
import type { AudioContextLike, AudioNodeLike, GainNodeLike } from './audio';
import { THROTTLE_MS, recipe } from './recipes';
import type { SoundPart, Wave } from './recipes';
import { LOOK_AHEAD, SCHEDULE_MS, START_DELAY, STEP, tuneStep } from './tune';

export interface SoundDeps {
  /** Makes the audio context, or gives null where the platform has no audio. */
  createContext(): AudioContextLike | null;
  /** The page's monotonic clock in milliseconds (for the throttle). */
  now(): number;
  setInterval(run: () => void, ms: number): number;
  clearInterval(id: number): void;
  /** Uniform in [0, 1), for noise samples. */
  random(): number;
}

export interface SoundEngine {
  unlock(): void;
  setSound(on: boolean): void;
  setMusic(on: boolean): void;
  play(name: string, n?: number): void;
  startMusic(): void;
  stopMusic(): void;
}

const MASTER_GAIN = 0.8;
const SFX_GAIN = 1;
const MUSIC_GAIN = 0.22;
const SILENT = 0.0001;
const ATTACK = 0.01;
const TAIL = 0.02;
const NOISE_Q = 0.8;

interface Graph {
  ctx: AudioContextLike;
  sfx: GainNodeLike;
  mus: GainNodeLike;
}

export function makeSound(deps: SoundDeps): SoundEngine {
  let graph: Graph | null = null;
  let sound = true;
  let music = true;
  const last = new Map<string, number>();
  let musicTimer = 0;
  let nextNote = 0;
  let step = 0;
  let started = false;

  function createGraph(): Graph | null {
    let ctx: AudioContextLike | null;
    try {
      ctx = deps.createContext();
    } catch {
      return null;
    }
    if (!ctx) return null;
    const master = gainNode(ctx, MASTER_GAIN, ctx.destination);
    return { ctx, sfx: gainNode(ctx, SFX_GAIN, master), mus: gainNode(ctx, MUSIC_GAIN, master) };
  }

  function gainNode(ctx: AudioContextLike, level: number, to: AudioNodeLike): GainNodeLike {
    const node = ctx.createGain();
    node.gain.value = level;
    node.connect(to);
    return node;
  }

  function tone(
    g: Graph,
    f0: number,
    d: number,
    wave: Wave,
    peak: number,
    f1?: number,
    delay = 0,
    bus: AudioNodeLike = g.sfx,
  ): void {
    const { ctx } = g;
    const s = ctx.currentTime + delay;
    const osc = ctx.createOscillator();
    osc.type = wave;
    osc.frequency.setValueAtTime(f0, s);
    if (f1 !== undefined) osc.frequency.exponentialRampToValueAtTime(f1, s + d);
    const env = ctx.createGain();
    env.gain.setValueAtTime(SILENT, s);
    env.gain.exponentialRampToValueAtTime(peak, s + ATTACK);
    env.gain.exponentialRampToValueAtTime(SILENT, s + d);
    osc.connect(env);
    env.connect(bus);
    osc.start(s);
    osc.stop(s + d + TAIL);
  }

  function noise(g: Graph, d: number, level: number, freq: number): void {
    const { ctx } = g;
    const n = Math.floor(ctx.sampleRate * d);
    const buffer = ctx.createBuffer(1, n, ctx.sampleRate);
    const samples = buffer.getChannelData(0);
    // White noise fading linearly to silence over the burst.
    for (let i = 0; i < n; i++) samples[i] = (deps.random() * 2 - 1) * (1 - i / n);
    const src = ctx.createBufferSource();
    src.buffer = buffer;
    const filter = ctx.createBiquadFilter();
    filter.type = 'bandpass';
    filter.frequency.value = freq;
    filter.Q.value = NOISE_Q;
    const gain = ctx.createGain();
    gain.gain.value = level;
    src.connect(filter);
    filter.connect(gain);
    gain.connect(g.sfx);
    src.start();
  }

  function throttle(name: string, gap: number): boolean {
    const t = deps.now();
    if (t - (last.get(name) ?? 0) < gap) return false;
    last.set(name, t);
    return true;
  }

  function playPart(g: Graph, part: SoundPart): void {
    if (part.kind === 'noise') noise(g, part.d, part.level, part.freq);
    else tone(g, part.f0, part.d, part.wave, part.peak, part.f1, part.delay);
  }

  function schedule(): void {
    if (!graph) return;
    const { ctx, mus } = graph;
    while (nextNote < ctx.currentTime + LOOK_AHEAD) {
      // Steps already due (the timer fell behind) get a negative delay and start at once.
      const delay = nextNote - ctx.currentTime;
      for (const note of tuneStep(step)) tone(graph, note.freq, note.d, note.wave, note.peak, undefined, delay, mus);
      nextNote += STEP;
      step += 1;
    }
  }

  const engine: SoundEngine = {
    unlock() {
      if (!graph) graph = createGraph();
      if (!graph) return;
      if (graph.ctx.state === 'suspended') {
        // Not awaited: a refused or pending resume is asked again at the next gesture.
        try {
          Promise.resolve(graph.ctx.resume()).catch(() => undefined);
        } catch {
          // An older context may refuse synchronously; the next gesture asks again.
        }
      }
      if (!started) {
        started = true;
        engine.startMusic();
      }
    },
    setSound(on) {
      sound = on;
    },
    setMusic(on) {
      music = on;
      if (!on) engine.stopMusic();
    },
    play(name, n = 0) {
      if (!sound || !graph) return;
      const gap = THROTTLE_MS[name as keyof typeof THROTTLE_MS];
      if (gap !== undefined && !throttle(name, gap)) return;
      for (const part of recipe(name, n)) playPart(graph, part);
    },
    startMusic() {
      if (!graph || !music || musicTimer) return;
      nextNote = graph.ctx.currentTime + START_DELAY;
      step = 0;
      musicTimer = deps.setInterval(schedule, SCHEDULE_MS);
    },
    stopMusic() {
      if (!musicTimer) return;
      deps.clearInterval(musicTimer);
      musicTimer = 0;
    },
  };
  return engine;
}
