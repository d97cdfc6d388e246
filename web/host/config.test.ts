import { describe, expect, it } from 'vitest';
import { LOOK_RULES } from '../rules';
import { AUDIENCE_LABELS, GAME_CONFIG, resolveLook, saveKey } from './config';
import { brokenStore, memoryStore } from './test-stores';

describe('the game configuration', () => {
  it('takes each look audience, seed and balance string from the rules', () => {
    for (const look of GAME_CONFIG.variants) {
      const rules = LOOK_RULES[look.id as keyof typeof LOOK_RULES];
      expect([look.audience, look.seed, look.balance]).toEqual([rules.audience, rules.seed, rules.balance]);
    }
    expect(GAME_CONFIG.variants.map((v) => [v.id, v.name, v.colors.length])).toEqual([
      ['bubble', 'Gems', 6],
      ['pop', 'Animals', 5],
      ['orb', 'Orbs', 6],
    ]);
  });

  it('has base fields equal to the first look', () => {
    const { id: _id, name: _name, ...first } = GAME_CONFIG.variants[0];
    expect(GAME_CONFIG).toMatchObject(first);
    expect(GAME_CONFIG.worlds.map((w) => w.name)).toEqual([
      'Green Meadow',
      'Autumn Woods',
      'Snow Peaks',
      'Sun Desert',
      'Royal Castle',
      'Night Village',
    ]);
  });

  it('labels the audiences for the looks card', () => {
    expect(GAME_CONFIG.variants.map((v) => AUDIENCE_LABELS[v.audience])).toEqual(['Normal', 'Easy', 'Hard']);
  });
});

describe('resolving the look', () => {
  const cases: Array<[string, Record<string, string>, string, string, number, string, string]> = [
    // title, stored, look, audience, seed, noun, save key
    ['nothing stored', {}, 'bubble', 'teen', 88, 'Bubble', 'zaqpop.save.v1'],
    ['orb stored', { 'zaqpop.variant': 'orb' }, 'orb', 'adult', 111, 'Orb', 'zaqpop.orb.save.v1'],
    ['pop stored', { 'zaqpop.variant': 'pop' }, 'pop', 'kids', 99, 'Bubble', 'zaqpop.pop.save.v1'],
    ['an unknown look id', { 'zaqpop.variant': 'ORB ' }, 'bubble', 'teen', 88, 'Bubble', 'zaqpop.save.v1'],
    ['an empty text', { 'zaqpop.variant': '' }, 'bubble', 'teen', 88, 'Bubble', 'zaqpop.save.v1'],
  ];

  it.each(cases)('%s', (_title, stored, variant, audience, seed, noun, key) => {
    const resolved = resolveLook(memoryStore(stored).store);
    const look = GAME_CONFIG.variants.find((v) => v.id === variant)!;
    expect(resolved).toMatchObject({ variant, audience, seed, noun, colors: look.colors, bg: look.bg, board: look.board });
    expect(resolved.balance).toBe(look.balance);
    expect(saveKey(resolved)).toBe(key);
    // The frame of the game stays the base's whatever the look.
    expect([resolved.game, resolved.title, resolved.subtitle, resolved.worlds]).toEqual([
      'zaqpop',
      'zaqpop',
      'Bubble Shooter',
      GAME_CONFIG.worlds,
    ]);
    expect(resolved.variants).toBe(GAME_CONFIG.variants);
  });

  it('falls back to the first look when the store cannot be read', () => {
    const resolved = resolveLook(brokenStore({ read: true }, { 'zaqpop.variant': 'orb' }).store);
    expect(resolved.variant).toBe('bubble');
    expect(saveKey(resolved)).toBe('zaqpop.save.v1');
  });
});
