// Writes the game's built-in seasons calendar as a seasons file, for a fresh data folder of
// zaqora-service (`make play`, `make serve`): the service then answers /seasons.json from the
// first page load instead of 404. An existing file is left alone; the new one appears whole.
import { existsSync, renameSync, writeFileSync } from 'node:fs';
import { BUILTIN_SEASONS } from '../web/services/seasons-builtin';

const target = process.argv[2];
if (!target) {
  console.error('usage: starter-seasons DATA/seasons.json');
  process.exit(2);
}
if (!existsSync(target)) {
  writeFileSync(`${target}.tmp`, `${JSON.stringify(BUILTIN_SEASONS, null, 2)}\n`);
  renameSync(`${target}.tmp`, target);
  console.log(`zaqpop: wrote the built-in seasons calendar to ${target}`);
}
