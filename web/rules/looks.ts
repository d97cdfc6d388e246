// Audience, seed and balance string of each look. The balance string has one character per map
// level (level 1 first); see balanceValue in select.ts for what each character means.
import type { Audience } from './types';

export interface LookRules {
  audience: Audience;
  seed: number;
  balance: string;
}

export type LookId = 'bubble' | 'pop' | 'orb';

export const LOOK_RULES: Record<LookId, LookRules> = {
  bubble: {
    audience: 'teen',
    seed: 88,
    balance:
      'bbbbbbbbbbbbfbb|bbbbbfbbbbfb|bbb|b|bbbbbbbbbbbbbbbbbbfbbbbbbbbbbbbbfbbbbbbb|bbbbbbbbbbbbbbb|bbbbbbb|bbbbfbb|bbf|bfbf|bbb|bbbbbbbbbbbbbbfbbbbbbfbbbbbb||bbbbbbbbbbbbbbb|bb|bbbbbbbfbbbbbbhbbbbbbbbbbbb|bf',
  },
  pop: {
    audience: 'kids',
    seed: 99,
    balance:
      'fffffffffbfffffffffbfffffffffbf|fffff|fnfffffffffbffffffff|bfffffffffbfffffffffbf|fffffffbff||ff||fbffflfffffbfffffffffbffffffff|bfffffffnfb|ff|fffffnfffffffffbffff|ffffbfffffffffbf|fffffhfbfff|fffffb',
  },
  orb: {
    audience: 'adult',
    seed: 111,
    balance:
      'bbb|fbbbbbbbbfffbbbbfbbbbbbfbb|bfffbbbbfffbffbbfffhfbbfh|fbbfffbbfbfbfbbfffbffffbff|fbfbfhbfbfbbff|bb|bffffbfbfnf|bfbbbbfbfbffffbfbbbfbbfb|fbfbfb||bbflf|fl|bbfbhffbbfff|b|bfbbl|bfnfbbffhf|ff|bbfhhbf|f',
  },
};
