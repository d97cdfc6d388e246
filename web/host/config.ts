// The compiled-in Game configuration: the three looks, the map's six worlds, and how the look in
// use is chosen. Audience, seed and balance string of each look belong to the rules; they are
// taken from there so the level ladder has a single source.
import { LOOK_RULES } from '../rules';
import type { Audience } from '../rules';
import { readText } from './storage';
import type { KeyValueStore } from './storage';
import type { GameConfig, LookConfig, ResolvedConfig, World } from './types';

const GEMS: LookConfig = {
  id: 'bubble',
  name: 'Gems',
  audience: LOOK_RULES.bubble.audience,
  seed: LOOK_RULES.bubble.seed,
  noun: 'Bubble',
  colors: ['#ff4d5e', '#3aa0ff', '#38d16b', '#ffd23a', '#ff6fd0', '#ff9a2e'],
  bg: ['#5b2bd1', '#1c0b52'],
  board: '#2a137a',
  balance: LOOK_RULES.bubble.balance,
};

// The children's look has five colours: its easiest levels never use a sixth.
const ANIMALS: LookConfig = {
  id: 'pop',
  name: 'Animals',
  audience: LOOK_RULES.pop.audience,
  seed: LOOK_RULES.pop.seed,
  noun: 'Bubble',
  colors: ['#ffd23a', '#38d16b', '#ff8fc8', '#3aa0ff', '#ff4d5e'],
  bg: ['#7ad3ff', '#2f8be0'],
  board: '#2a6fbf',
  balance: LOOK_RULES.pop.balance,
};

const ORBS: LookConfig = {
  id: 'orb',
  name: 'Orbs',
  audience: LOOK_RULES.orb.audience,
  seed: LOOK_RULES.orb.seed,
  noun: 'Orb',
  colors: ['#ff4d5e', '#3aa0ff', '#38d16b', '#ffd23a', '#ff6fd0', '#ff9a2e'],
  bg: ['#0e3b4a', '#05161c'],
  board: '#0b2a35',
  balance: LOOK_RULES.orb.balance,
};

export const WORLDS: World[] = [
  {
    name: 'Green Meadow',
    sky: ['#7fd6ff', '#c9f2ff'],
    ground: '#3fbf5f',
    props: ['tree', 'bush1', 'treeSmall_green1', 'house1', 'bushAlt2', 'treePine', 'houseSmall1'],
  },
  {
    name: 'Autumn Woods',
    sky: ['#ffb36b', '#ffe2b8'],
    ground: '#d9822b',
    props: ['treeOrange', 'bushOrange1', 'treePineOrange', 'treeLongOrange', 'treeSmall_orange2', 'houseAlt1'],
  },
  {
    name: 'Snow Peaks',
    sky: ['#9fc4ff', '#eef6ff'],
    ground: '#dfeeff',
    props: ['treeSnow', 'treePineSnow', 'treeFrozen', 'treeLongSnow', 'treePineFrozen', 'houseSmallAlt1'],
  },
  {
    name: 'Sun Desert',
    sky: ['#ffcf7a', '#fff1cf'],
    ground: '#e8b85a',
    props: ['cactus1', 'cactus2', 'pyramid', 'treePalm', 'cactus3', 'pyramidMayan'],
  },
  {
    name: 'Royal Castle',
    sky: ['#6a6cff', '#c7c9ff'],
    ground: '#8a8fd9',
    props: ['castleSmall', 'tower', 'castleWall', 'towerSmall', 'towerAlt', 'castleSmallAlt'],
  },
  {
    name: 'Night Village',
    sky: ['#1d2350', '#4a4f9a'],
    ground: '#3a3f7a',
    props: ['house2', 'houseAlt2', 'treePine', 'moonFull', 'houseSmall2', 'fenceIron'],
  },
];

const LOOKS: LookConfig[] = [GEMS, ANIMALS, ORBS];

/** The base fields are the first look's; a chosen look overrides them (see resolveLook). */
export const GAME_CONFIG: GameConfig = {
  game: 'zaqpop',
  title: 'zaqpop',
  subtitle: 'Bubble Shooter',
  audience: GEMS.audience,
  seed: GEMS.seed,
  noun: GEMS.noun,
  colors: GEMS.colors,
  bg: GEMS.bg,
  board: GEMS.board,
  worlds: WORLDS,
  balance: GEMS.balance,
  variants: LOOKS,
};

/** Shown on the looks card under each look's name. */
export const AUDIENCE_LABELS: Record<Audience, string> = {
  kids: 'Easy',
  teen: 'Normal',
  adult: 'Hard',
};

/** Where the chosen look's id is stored, e.g. "zaqpop.variant". */
export function variantKey(config: GameConfig): string {
  return `${config.game}.variant`;
}

/**
 * The configuration the host works with: the base overridden by the stored look (the first look
 * when nothing usable is stored or the store cannot be read), plus that look's id.
 */
export function resolveLook(store: KeyValueStore, config: GameConfig = GAME_CONFIG): ResolvedConfig {
  return lookById(readText(store, variantKey(config)) ?? '', config) ?? (lookById(config.variants[0].id, config) as ResolvedConfig);
}

/** The configuration of the look with that id (a watched run's, say), or null when there is none. */
export function lookById(wanted: string, config: GameConfig = GAME_CONFIG): ResolvedConfig | null {
  const look = config.variants.find((v) => v.id === wanted);
  if (!look) return null;
  const { id, name: _name, ...overrides } = look;
  return { ...config, ...overrides, variant: id };
}

/** The look chosen by resolveLook. */
export function currentLook(resolved: ResolvedConfig): LookConfig {
  return resolved.variants.find((v) => v.id === resolved.variant) ?? resolved.variants[0];
}

/**
 * Storage key of the look's Save record: the plain "zaqpop.save.v1" for the first look, the look
 * id inserted for every other look ("zaqpop.orb.save.v1").
 */
export function saveKey(resolved: ResolvedConfig): string {
  const first = resolved.variants[0]?.id;
  return resolved.variant === first
    ? `${resolved.game}.save.v1`
    : `${resolved.game}.${resolved.variant}.save.v1`;
}
