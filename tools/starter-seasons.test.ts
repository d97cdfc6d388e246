import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { BUILTIN_SEASONS } from '../web/services/seasons-builtin';

// zaqora-service compiles server/deploy/starter-seasons.json in and writes it into a fresh data
// folder; it must be the calendar the game itself carries.
describe('the service starter seasons file', () => {
  it('is the game built-in calendar (tools/starter-seasons.ts server/deploy/starter-seasons.json --force remakes it)', () => {
    const shipped = JSON.parse(readFileSync(new URL('../server/deploy/starter-seasons.json', import.meta.url), 'utf8'));
    expect(shipped).toEqual(JSON.parse(JSON.stringify(BUILTIN_SEASONS)));
  });
});
